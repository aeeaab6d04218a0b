// Puts the voice layer's pieces into the program.
import { exposeVoiceForTests } from "./testHook";

export function installVoice(): void {
  void exposeVoiceForTests();
}
