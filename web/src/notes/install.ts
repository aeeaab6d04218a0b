// Puts the notes layer's pieces into the frame: the folder watch and the Find palette's notes search.
import { installFramePieces } from "../frame";
import { searchNotes } from "./queries";
import { exposeForTests } from "./testHook";
import { NotesWatch } from "./watch";

export function installNotes(): () => void {
  void exposeForTests();
  return installFramePieces({
    background: [{ key: "notes-watch", Component: NotesWatch }],
    searchNotes: (query, limit) => searchNotes(query, limit).then((hits) => hits.map(({ path, title, snippet }) => ({ path, title, snippet }))),
  });
}
