import { installChatTalk, installDictation } from "../ai";
import { installFramePieces } from "../frame";
import { speechErrorText, toErrorCode } from "./errors";
import { micBusyMessage } from "./holds";
import { useVoiceConversation } from "./conversation";
import { availability, start } from "./layer";
import { RecordingController } from "./RecordingController";
import { RecordControl } from "./RecordControl";

// Puts the record control in the main window's top bar, mounts the recorder's page wiring and lends
// the layer to the assistant's composer for dictation and its voice loop to the chat for calls.
export function installSpeech(): () => void {
  const pieces = installFramePieces({ RecordingControl: RecordControl, background: [{ key: "recording-controller", Component: RecordingController }] });
  const dictation = installDictation({
    availability,
    start: ({ locale, onSegment, onError }) => start({ locale, onSegment, onError }),
    busyReason: () => micBusyMessage("other"),
    errorText: (code) => speechErrorText(toErrorCode(code)),
  });
  // The chat's voice call runs the voice loop over the open chat.
  const talk = installChatTalk((source) => useVoiceConversation(source));
  return () => {
    talk();
    dictation();
    pieces();
  };
}
