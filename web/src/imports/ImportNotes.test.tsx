import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { ImportNotes } from ".";
import { strToU8, zipSync } from "fflate";
import { ankiCollection, ankiPackage } from "./testing";

const open = notesPages();

function show() {
  return render(
    <AppDataProvider data={sampleAppData(new Date(2026, 2, 9, 10))}>
      <MemoryRouter>
        <ImportNotes />
      </MemoryRouter>
    </AppDataProvider>,
  );
}

function source(dir: string, files: Record<string, string | Uint8Array>): string {
  for (const [rel, data] of Object.entries(files)) {
    nodeFs.mkdirSync(nodePath.dirname(nodePath.join(dir, rel)), { recursive: true });
    nodeFs.writeFileSync(nodePath.join(dir, rel), data);
  }
  return dir;
}

describe("the import dialog", () => {
  it("lists a chosen folder by unit, imports it, and finds it all already there the second time", async () => {
    const p = open();
    // Inside the page's temporary home, which the file plug-in's scope lets the import read.
    const folder = nodePath.join(p.dir, "Uni", "COMP1511");
    p.fake.on("plugin:dialog|open", () => folder);
    source(folder, { "Week 2/pointers.md": "# Pointers\n", "Week 2/summary.txt": "Arrays and pointers.", "random.md": "loose", ".DS_Store": "x" });
    show();
    fireEvent.click(await screen.findByRole("button", { name: "Choose a folder" }));
    const group = await screen.findByRole("region", { name: "COMP1511" });
    expect(within(group).getByText("3 files, 2 by week")).toBeTruthy();
    expect(screen.getByText("COMP1511/Lectures/Week 02/Imported - summary.md, as a note")).toBeTruthy();
    expect(screen.getByText("1 file left out")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Import 3" }));
    await screen.findByText("3 files into 1 unit, 2 into weeks", undefined, { timeout: 5000 });
    expect(p.has("COMP1511/Lectures/Week 02/Imported - pointers.md")).toBe(true);
    expect(p.get("COMP1511/Lectures/Week 02/Imported - summary.md")).toContain("Arrays and pointers.");
    expect(p.has("COMP1511/Notes/Imported/random.md")).toBe(true);
    // The files just imported are offered to the study set maker, which needs an AI route here.
    expect(await screen.findByText("COMP1511 imported notes")).toBeTruthy();
    await screen.findByText("Add your Claude API key in Settings to use this.");

    fireEvent.click(screen.getByRole("button", { name: "Choose a folder" }));
    fireEvent.click(await screen.findByRole("button", { name: "Import 3" }));
    await screen.findByText("3 already there", undefined, { timeout: 5000 });
  }, 20_000);

  it("reads ahead the text of each file that asks for a unit once", async () => {
    const p = open();
    const folder = nodePath.join(p.dir, "Uni", "Misc");
    p.fake.on("plugin:dialog|open", () => folder);
    source(folder, { "a.txt": "COMP1511 arrays", "b.txt": "COMP1511 pointers", "c.txt": "COMP1511 structs", "d.txt": "COMP1511 lists" });
    // A disk as slow as a real one: the list draws again between one read and the next.
    p.fake.on("plugin:fs|read_file", async (a) => {
      await new Promise((resolve) => setTimeout(resolve, 10));
      const b = nodeFs.readFileSync((a as { path: string }).path);
      return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength);
    });
    show();
    fireEvent.click(await screen.findByRole("button", { name: "Choose a folder" }));
    const group = await screen.findByRole("region", { name: "COMP1511" }, { timeout: 5000 });
    await waitFor(() => expect(within(group).getByText("4 files")).toBeTruthy(), { timeout: 5000 });
    const reads = p.fake.calls.filter((c) => c.cmd === "plugin:fs|read_file").map((c) => nodePath.basename((c.args as { path: string }).path));
    expect(reads.sort()).toEqual(["a.txt", "b.txt", "c.txt", "d.txt"]);
  }, 20_000);

  it("lists a Notion export with its report, files it with names kept, and shows a refusal under the rows", async () => {
    const p = open();
    const id = (n: number) => String(n).repeat(32);
    const zip = nodePath.join(p.dir, "Export-1.zip");
    nodeFs.writeFileSync(
      zip,
      zipSync({
        [`Private & Shared/COMP1511 ${id(1)}/Lecture 3 ${id(2)}.md`]: strToU8("# Lecture 3\n\nLoops.\n"),
        [`Private & Shared/Ideas ${id(3)}.md`]: strToU8(`# Ideas\n\nSee [Lecture 3](COMP1511%20${id(1)}/Lecture%203%20${id(2)}.md) and [old](Old%20${id(4)}.md).\n`),
      }),
    );
    let answer = zip;
    p.fake.on("plugin:dialog|open", () => answer);
    show();
    fireEvent.click(await screen.findByRole("button", { name: "Choose export" }));
    await screen.findByText(
      "Notion export: 2 pages. Names are tidied and links between pages are kept. 1 link to pages that were not in the export was left as plain words.",
      undefined,
      { timeout: 5000 },
    );
    const group = await screen.findByRole("region", { name: "COMP1511" });
    expect(within(group).getByText("COMP1511/Lectures/Week 03/Lecture 3.md")).toBeTruthy();
    fireEvent.change(within(screen.getByRole("region", { name: "Needs a unit" })).getByRole("combobox", { name: "Unit for all of these" }), { target: { value: "none" } });
    fireEvent.click(screen.getByRole("button", { name: "Import 2" }));
    await screen.findByText("1 file into 1 unit, 1 in Notes with no unit, 1 into weeks", undefined, { timeout: 5000 });
    expect(p.get("COMP1511/Lectures/Week 03/Lecture 3.md")).toMatch(/^---\ntags: \[note, vrelmast, import, notion\]\nsource: "Notion: COMP1511\/Lecture 3"\n/);
    expect(p.get("Notes/Imported/Notion/Ideas.md")).toContain("See [[Lecture 3]] and old.");

    answer = nodePath.join(p.dir, "notes.tar");
    nodeFs.writeFileSync(answer, "x");
    fireEvent.click(screen.getByRole("button", { name: "Choose export" }));
    await screen.findByText("Choose the .zip Notion made. In Notion: Settings, Export all workspace content, Markdown & CSV.");
  }, 20_000);

  it("adds the cards of an Anki deck to Revise", async () => {
    const p = open();
    const deck = nodePath.join(p.dir, "bio.apkg");
    nodeFs.writeFileSync(deck, ankiPackage(ankiCollection([{ id: 1, model: 1, fields: ["Cell?", "Unit of life"], cards: [{ ord: 0, deck: 1 }] }])));
    p.fake.on("plugin:dialog|open", () => deck);
    show();
    fireEvent.click(await screen.findByRole("button", { name: "Add cards" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Unit" }), { target: { value: "COMP1511" } });
    fireEvent.click(screen.getByRole("button", { name: "Choose a file" }));
    fireEvent.click(await screen.findByRole("button", { name: "Add 1 card to COMP1511" }, { timeout: 5000 }));
    await screen.findByText("Added 1 card to COMP1511 in 1 set. They are in Revise, due today.", undefined, { timeout: 5000 });
    await waitFor(() => expect(nodeFs.readdirSync(nodePath.join(p.root, "COMP1511", "Revise"))).toEqual(["default.md"]));
  }, 20_000);
});

