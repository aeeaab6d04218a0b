// While the main window is open, a recursive watch on the notes folder keeps the note index honest
// about changes made outside the program: each change marks its paths stale at once, and the next
// load reads only those again.
import { useEffect } from "react";
import { isDesktopShell } from "../frame";
import { fs } from "../shell";
import { NOTES_FOLDER_EVENT, notesRoot } from "./folder";
import { invalidateNoteIndex } from "./noteIndex";

// Starts watching the notes folder; answers a function that stops. Nothing is watched when there
// is no folder; a watch that cannot start leaves the index to its 15-second rule.
export async function watchNotesFolder(): Promise<() => void> {
  const root = await notesRoot().catch(() => null);
  if (!root) return () => {};
  let stop: (() => Promise<void>) | null = null;
  try {
    stop = await fs.watch(root, (event) => invalidateNoteIndex(event.paths), { recursive: true });
  } catch {
    return () => {};
  }
  // A change made between the last load and the start of the watch would otherwise go unseen.
  invalidateNoteIndex();
  return () => void stop?.().catch(() => {});
}

export function NotesWatch() {
  useEffect(() => {
    if (!isDesktopShell()) return;
    let stop: (() => void) | null = null;
    let gone = false;
    let turn = Promise.resolve();
    const restart = () => {
      turn = turn.then(async () => {
        stop?.();
        stop = null;
        const next = await watchNotesFolder();
        if (gone) next();
        else stop = next;
      });
    };
    restart();
    window.addEventListener(NOTES_FOLDER_EVENT, restart);
    return () => {
      gone = true;
      window.removeEventListener(NOTES_FOLDER_EVENT, restart);
      void turn.then(() => stop?.());
    };
  }, []);
  return null;
}
