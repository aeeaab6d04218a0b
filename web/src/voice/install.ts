// Puts the voice layer's pieces into the program: the "Wemi's voice" card of the general settings.
import { installSettingsPieces } from "../frame";
import { exposeVoiceForTests } from "./testHook";
import { VoiceSettings } from "./VoiceSettings";

export function installVoice(): () => void {
  void exposeVoiceForTests();
  return installSettingsPieces({ VoiceCard: VoiceSettings });
}
