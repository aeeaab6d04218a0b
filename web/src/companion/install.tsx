import { installFramePieces, installSettingsPieces } from "../frame";
import { CompanionBridge } from "./CompanionBridge";
import { FaceSlot } from "./FaceSlot";
import { CompanionColourCard, CompanionPlacementCard } from "./SettingsCards";

// The main window's side of the companion: the hub runs as a background piece of the frame, Wemi's
// face is lent to the frame's other features, and the Wemi settings open with where Wemi lives and
// its colour.
export function installCompanion(): () => void {
  const undo = [
    installFramePieces({
      background: [{ key: "companion-hub", Component: CompanionBridge }],
      slotProviders: [{ key: "companion-face", Component: FaceSlot }],
    }),
    installSettingsPieces({
      wemiBefore: [
        { key: "wemi-placement", order: 1, Component: CompanionPlacementCard },
        { key: "wemi-colour", order: 2, Component: CompanionColourCard },
      ],
    }),
  ];
  return () => {
    for (const u of undo.reverse()) u();
  };
}
