import { installFramePieces } from "../frame";
import { RecordingController } from "./RecordingController";

// Mounts the recorder's page wiring in the main window.
export function installSpeech(): () => void {
  return installFramePieces({ background: [{ key: "recording-controller", Component: RecordingController }] });
}
