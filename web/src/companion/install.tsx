import { installFramePieces } from "../frame";
import { CompanionBridge } from "./CompanionBridge";

// The main window's side of the companion: the hub runs as a background piece of the frame.
export function installCompanion(): () => void {
  return installFramePieces({ background: [{ key: "companion-hub", Component: CompanionBridge }] });
}
