import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { Markdown } from "../frame";
import { libraryNotes, loadNoteIndex, type LibraryNote, type NoteIndex } from "../notes";
import { notesPage, type NotesPage } from "../notes/testing";
import { proposeSorts } from "./sort";
import { sortContext } from "./testing";

// What a student waits for in the reader: a 1 MB note drawn, and the sort proposals for 500 notes on
// the To sort shelf. Run with `npx vitest bench --run src/reader/reader.bench.ts`.

const paragraph =
  "The **scheduler** picks the next process from the run queue, and a [[context switch]] saves the registers of the old one. " +
  "See `fork()` and `exec()` for how a new program starts; a pipe joins two of them.\n\n";
const section = (i: number) => `## Section ${i}\n\n${paragraph.repeat(6)}- a point\n- another point with *emphasis*\n\n`;
let megabyte = "# A long note\n\n";
for (let i = 0; megabyte.length < 1_000_000; i++) megabyte += section(i);

let page: NotesPage;
let index: NoteIndex;
let notes: LibraryNote[];

beforeAll(async () => {
  page = notesPage();
  const topics = ["COMP2017 lab", "microeconomic markets", "molecule notes", "programming in C", "shopping list"];
  for (let i = 0; i < 500; i++) page.put(`Notes/note ${i}.md`, `# Note ${i}\n\nAbout ${topics[i % topics.length]}, part ${i}.\n`);
  index = await loadNoteIndex();
  notes = libraryNotes(index, {});
});

afterAll(() => page.done());

describe("the reader", () => {
  bench("drawing a 1 MB note", () => {
    renderToStaticMarkup(createElement(Markdown, { source: megabyte }));
  });

  bench("sort proposals for 500 notes", () => {
    proposeSorts(notes, sortContext(index));
  });
});
