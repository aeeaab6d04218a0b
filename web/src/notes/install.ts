// Puts the notes layer's pieces into the frame: the folder watch and the Find palette's notes search;
// and gives the AI layer its way into the notes folder.
import { installAiNotes } from "../ai";
import { installFramePieces } from "../frame";
import { notesForAi } from "./aiNotes";
import { searchNotes } from "./queries";
import { exposeForTests } from "./testHook";
import { NotesWatch } from "./watch";

export function installNotes(): () => void {
  void exposeForTests();
  const undoAi = installAiNotes(notesForAi());
  const undoFrame = installFramePieces({
    background: [{ key: "notes-watch", Component: NotesWatch }],
    searchNotes: (query, limit) => searchNotes(query, limit).then((hits) => hits.map(({ path, title, snippet }) => ({ path, title, snippet }))),
  });
  return () => {
    undoFrame();
    undoAi();
  };
}
