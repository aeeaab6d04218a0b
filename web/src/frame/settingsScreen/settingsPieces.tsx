import type { ComponentType } from "react";
import { pieceSlot } from "../keyedPieces";

// What the settings page places but other parts of the interface own: the cards of the
// Connections, Wemi, AI, Memory and Account sections and the voice card of General. Each owner
// installs its piece when its module loads; a piece that nobody installed is simply absent.

// A card placed among others of several owners: cards stand in `order`, and a later install under
// the same key replaces the earlier card.
export interface Placed {
  key: string;
  order: number;
  Component: ComponentType;
}

export interface SettingsPieces {
  // Connections: the overview, then the cards (university, Canvas, timetable, Canvas calendar
  // feed, notes folder, AI) in order.
  ConnectionsOverview?: ComponentType;
  connectionCards?: readonly Placed[];
  // Wemi: where it lives and its notch behaviour, its look and accent, point-and-ask (before the
  // notifications note), then the reference style (after it).
  wemiBefore?: readonly Placed[];
  wemiAfter?: readonly Placed[];
  AiSection?: ComponentType;
  MemorySection?: ComponentType;
  AccountSection?: ComponentType;
  VoiceCard?: ComponentType;
}

const slot = pieceSlot<SettingsPieces>(["connectionCards", "wemiBefore", "wemiAfter"]);

// Adds pieces (a later install of the same piece replaces the earlier one; placed cards join the
// lists already there); answers a function that puts the previous pieces back.
export const installSettingsPieces = slot.install;
export const SettingsPiecesProvider = slot.Provider;
export const useSettingsPieces = slot.use;
