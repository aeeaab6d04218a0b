// Puts the voice layer's pieces into the program: the "Wemi's voice" card of the general settings and
// the pack's preparation in the background of the main window.
import { installFramePieces, installSettingsPieces } from "../frame";
import { exposeVoiceForTests } from "./testHook";
import { VoicePackPreparation } from "./VoicePackPreparation";
import { VoiceSettings } from "./VoiceSettings";

export function installVoice(): () => void {
  void exposeVoiceForTests();
  const settings = installSettingsPieces({ VoiceCard: VoiceSettings });
  const frame = installFramePieces({ background: [{ key: "voice-pack-preparation", Component: VoicePackPreparation }] });
  return () => {
    frame();
    settings();
  };
}
