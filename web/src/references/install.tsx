import { installFramePieces, installSettingsPieces } from "../frame";
import { ReferencesDesk } from "./ReferencesDesk";
import { ReferenceStyleCard } from "./ReferenceStyleCard";

// Puts the references desk in the main window and the style choice among the Wemi settings.
export function installReferences(): () => void {
  const undo = [
    installFramePieces({ background: [{ key: "references-desk", Component: ReferencesDesk }] }),
    installSettingsPieces({ wemiAfter: [{ key: "reference-style", order: 10, Component: ReferenceStyleCard }] }),
  ];
  return () => {
    for (const u of undo.reverse()) u();
  };
}
