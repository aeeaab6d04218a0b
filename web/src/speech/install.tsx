import { installFramePieces } from "../frame";
import { RecordingController } from "./RecordingController";
import { RecordControl } from "./RecordControl";

// Puts the record control in the main window's top bar and mounts the recorder's page wiring.
export function installSpeech(): () => void {
  return installFramePieces({ RecordingControl: RecordControl, background: [{ key: "recording-controller", Component: RecordingController }] });
}
