import { useEffect, useState } from "react";
import { Button, ReadyMark, TooltipProvider } from "../frame";
import { readIndexedNote } from "../notes";
import { ensureVoice, useVoiceState } from "./prefs";
import { makeRecapAudio, recapAudioPath, recapProgressText, recapVoiceNotice, stopRecapAudio, useRecapAudio } from "./recap";
import { RecapPlayer } from "./RecapPlayer";

// A recap script with its sound, for test builds until the study screens that host recaps exist:
// ?surface=gallery&page=recap&path=<notes path of the script>.
export function RecapPage() {
  const [path] = useState(() => new URLSearchParams(window.location.search).get("path") ?? "");
  const voice = useVoiceState();
  const { state, version } = useRecapAudio(path);
  const notice = recapVoiceNotice(voice);
  useEffect(() => void ensureVoice(), []);
  const make = async () => {
    const note = await readIndexedNote(path);
    await makeRecapAudio({ scriptPath: path, text: note.content });
  };
  return (
    <TooltipProvider>
      <ReadyMark />
      <main className="recap-test-page" style={{ padding: 16 }}>
        {notice && <p role="status">{notice.text}</p>}
        {state.phase === "working" ? (
          <p>
            <span role="status">{recapProgressText(state)}</span>{" "}
            <Button variant="ghost" size="sm" onClick={() => stopRecapAudio(path)}>
              Stop
            </Button>
          </p>
        ) : (
          <>
            {state.phase === "failed" && <p role="alert">{state.message}</p>}
            <Button variant="secondary" size="sm" disabled={notice !== null} onClick={() => void make()}>
              Listen
            </Button>
            <RecapPlayer key={version} path={recapAudioPath(path) ?? ""} missing={<p className="type-small">No sound yet.</p>} />
          </>
        )}
      </main>
    </TooltipProvider>
  );
}
