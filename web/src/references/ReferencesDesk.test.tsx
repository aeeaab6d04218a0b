import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { act, render, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it, vi } from "vitest";
import { putBlock } from "../courses";
import { AppDataProvider, emptyAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { readReferences } from "./model";
import { installReferenceAssistant, readDeskIntent, ReferencesDesk } from "./ReferencesDesk";

const page = notesPages();

function deskOn(path: string, data = emptyAppData(new Date())) {
  const p = page({ settings: { wemiCitation: "aglc" } });
  const said: Array<{ text: string; bad: boolean }> = [];
  const desks: Array<Record<string, unknown>> = [];
  const copied: string[] = [];
  p.fake.on("plugin:event|emit", (a) => {
    const { event, payload } = a as { event: string; payload: never };
    if (event === "wemi://said") said.push(payload);
    if (event === "wemi://desk") desks.push(payload);
    return null;
  });
  p.fake.on("refs_copy", (a) => void copied.push((a as { text: string }).text));
  render(
    <AppDataProvider data={data}>
      <MemoryRouter initialEntries={[path]}>
        <ReferencesDesk />
      </MemoryRouter>
    </AppDataProvider>,
  );
  const intent = (payload: unknown) => act(() => p.fake.emit("wemi://intent", payload));
  return { p, said, desks, copied, intent };
}

describe("the references desk", () => {
  it("keeps a page under the open unit, writes and copies the sheet", async () => {
    const { p, said, desks, copied, intent } = deskOn("/units/ABCD1234/notes");
    await waitFor(() => expect(desks.at(-1)).toMatchObject({ unit: "ABCD1234", source: "page", style: "aglc" }));
    await intent({ kind: "ref-add", page: { url: "https://example.org/a", title: "Climate basics", site: "Example", author: "", published: "2024-03" } });
    await intent({ kind: "ref-add", page: { url: "", title: "Nothing" } });
    expect(said.map((s) => s.text)).toEqual(["Kept: Climate basics"]);
    expect(readReferences()).toMatchObject([{ unit: "ABCD1234", title: "Climate basics" }]);
    await intent({ kind: "ref-sheet" });
    await waitFor(() => expect(said.at(-1)).toEqual({ text: "AGLC 4 sheet written to ABCD1234/References.md and copied.", bad: false }));
    const written = nodeFs.readFileSync(nodePath.join(p.root, "ABCD1234", "References.md"), "utf8");
    expect(written).toContain("- 'Climate basics' (Web Page, March 2024) <https://example.org/a>.");
    expect(copied).toEqual([written]);
  });

  it("says what the fill cannot do", async () => {
    const { said, intent } = deskOn("/units/ABCD1234");
    await intent({ kind: "ref-fill" });
    await intent({ kind: "ref-sheet" });
    expect(said.map((s) => s.text)).toEqual(["Nothing is missing.", "Nothing to put on a sheet yet."]);
    await intent({ kind: "ref-add", page: { url: "https://x.org", title: "", site: "", author: "", published: "" } });
    const undo = installReferenceAssistant({ ask: async () => '[{"id": "' + readReferences()[0]!.id + '", "title": "Found"}]', fence: (_, t) => t });
    await intent({ kind: "ref-fill" });
    undo();
    await waitFor(() => expect(said.at(-1)?.text).toBe("Wemi filled 1 of them. Every field it wrote is marked."));
    expect(readReferences()[0]).toMatchObject({ title: "Found", filled: ["title"] });
  });
});

describe("the desk's unit context", () => {
  it("follows the window's timetable, a choice over it, and is sent again when a companion window asks", async () => {
    const now = Date.now();
    const data = emptyAppData(new Date(now));
    data.timetable = {
      events: [
        { unit: "PSYC1001", title: "PSYC1001 Lecture", start: new Date(now - 1_800_000).toISOString(), end: new Date(now + 3_600_000).toISOString() },
        { unit: "MATH1131", title: "MATH1131 Lecture", start: new Date(now + 86_400_000).toISOString(), end: new Date(now + 90_000_000).toISOString() },
      ],
    };
    const { p, desks, intent } = deskOn("/today", data);
    await waitFor(() => expect(desks.at(-1)).toMatchObject({ unit: "PSYC1001", session: "PSYC1001 Lecture", source: "now" }));
    await intent({ kind: "context", unit: "MATH1131" });
    await waitFor(() => expect(desks.at(-1)).toMatchObject({ unit: "MATH1131", session: null, source: "chosen" }));
    const sent = desks.length;
    act(() => p.fake.emit("wemi://ask-next-up", null));
    expect(desks.length).toBe(sent + 1);
    expect(desks.at(-1)).toEqual(desks.at(-2));
  });

  it("takes the study block on now when no class is on, and a new block as the plan changes", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 2, 11, 10, 5));
    try {
      const block = (id: string, title: string, start: string, end: string) =>
        ({ id, date: "2026-03-11", start, end, title, why: "", week: null, kind: "notes", source: "own" }) as const;
      putBlock("MATH1131", block("b1", "Past papers", "14:00", "15:00"));
      const { desks } = deskOn("/today");
      await waitFor(() => expect(desks.at(-1)).toMatchObject({ unit: "MATH1131", source: "next", session: "Past papers" }));
      act(() => putBlock("ECON1101", block("b2", "Problem set", "10:00", "10:30")));
      await waitFor(() => expect(desks.at(-1)).toMatchObject({ unit: "ECON1101", source: "now", session: "Study block: Problem set" }));
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("requests from a companion window", () => {
  const page = { url: "https://x.org/a", title: "A", site: "", author: "", published: "" };
  it.each([
    [{ kind: "ref-add", page }, { kind: "ref-add", page }],
    [{ kind: "ref-add", page: { url: "https://x.org/a", title: 5, author: null } }, { kind: "ref-add", page: { ...page, title: "" } }],
    [{ kind: "ref-add", page: { url: "  " } }, null],
    [{ kind: "ref-add", page: "https://x.org" }, null],
    [{ kind: "ref-delete", id: "r:1" }, { kind: "ref-delete", id: "r:1" }],
    [{ kind: "ref-delete", id: 1 }, null],
    [{ kind: "ref-move", id: "r:1", by: -1 }, { kind: "ref-move", id: "r:1", by: -1 }],
    [{ kind: "ref-move", id: "r:1", by: "1" }, null],
    [{ kind: "ref-move", id: "r:1", by: 0.5 }, null],
    [{ kind: "ref-note", id: "r:1", note: "a line" }, { kind: "ref-note", id: "r:1", note: "a line" }],
    [{ kind: "ref-note", id: "r:1", note: { toString: "x" } }, null],
    [{ kind: "context", unit: "ABCD1234" }, { kind: "context", unit: "ABCD1234" }],
    [{ kind: "context", unit: null }, { kind: "context", unit: null }],
    [{ kind: "context", unit: 7 }, null],
    [{ kind: "ref-sheet", extra: 1 }, { kind: "ref-sheet" }],
    [{ kind: "open", to: "/x" }, null],
    [["ref-sheet"], null],
    [null, null],
  ])("%j is read as %j", (raw, read) => {
    expect(readDeskIntent(raw)).toEqual(read);
  });

  it("a malformed request changes nothing and says nothing", async () => {
    const { said, intent } = deskOn("/units/ABCD1234");
    await intent({ kind: "ref-add", page: { url: "https://x.org/a", title: "Kept" } });
    const id = readReferences()[0]!.id;
    await intent({ kind: "ref-note", id, note: 42 });
    await intent({ kind: "ref-delete", id: "r:none" });
    await intent({ kind: "ref-add", page: { url: 5 } });
    expect(said.map((s) => s.text)).toEqual(["Kept: Kept"]);
    expect(readReferences()).toMatchObject([{ id, note: "" }]);
  });
});
