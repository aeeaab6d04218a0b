// Test builds of the program (the ones that answer the test-only command below) put the voice layer on
// the window, so that end-to-end tests and benchmarks can speak through the real speaker before a
// screen does. A released program never does.
import { invoke, isDesktop } from "../shell";
import { ensureVoice, voiceState } from "./prefs";
import { VoiceSpeaker } from "./speaker";

declare global {
  interface Window {
    __tuvoraVoice?: Record<string, (...args: never[]) => unknown>;
  }
}

// One speaker kept open across calls, as a conversation keeps its own: its sound and the loaded voice
// stay warm between sentences.
let kept: VoiceSpeaker | null = null;

export async function exposeVoiceForTests(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("test_caller");
  } catch {
    return;
  }
  window.__tuvoraVoice = {
    ensureVoice: async (force?: boolean) => {
      await ensureVoice(force);
      return voiceState();
    },
    // Speaks with a fresh speaker and closes it; answers how the utterance ended and its sentences.
    say: async (text: string) => {
      const speaker = new VoiceSpeaker();
      const sentences: string[] = [];
      try {
        const spoken = await speaker.say(text, { onSentence: (s) => sentences.push(s) });
        return { spoken, sentences };
      } finally {
        await speaker.close();
      }
    },
    speaker: () => (kept ??= new VoiceSpeaker()),
  };
}
