import { createContext, useContext, useMemo, type ComponentType, type ReactNode } from "react";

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

const LISTS = ["connectionCards", "wemiBefore", "wemiAfter"] as const;

function mergeLists(a: SettingsPieces, b: SettingsPieces): SettingsPieces {
  const out: SettingsPieces = { ...a, ...b };
  for (const name of LISTS) {
    if (!a[name] || !b[name]) continue;
    const byKey = new Map(a[name].map((p) => [p.key, p]));
    for (const p of b[name]) byKey.set(p.key, p);
    out[name] = [...byKey.values()];
  }
  for (const name of LISTS) if (out[name]) out[name] = [...out[name]].sort((x, y) => x.order - y.order);
  return out;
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

let installed: SettingsPieces = {};

// Adds pieces (a later install of the same piece replaces the earlier one; placed cards join the
// lists already there); answers a function that puts the previous pieces back.
export function installSettingsPieces(pieces: SettingsPieces): () => void {
  const previous = installed;
  installed = mergeLists(installed, pieces);
  return () => {
    installed = previous;
  };
}

const PiecesContext = createContext<SettingsPieces | null>(null);

// Pieces for one subtree, on top of the installed ones (tests and previews).
export function SettingsPiecesProvider({ value, children }: { value: SettingsPieces; children?: ReactNode }) {
  const outer = useContext(PiecesContext);
  const merged = useMemo(() => mergeLists(outer ?? {}, value), [outer, value]);
  return <PiecesContext.Provider value={merged}>{children}</PiecesContext.Provider>;
}

export function useSettingsPieces(): SettingsPieces {
  const given = useContext(PiecesContext);
  return given ? mergeLists(installed, given) : installed;
}
