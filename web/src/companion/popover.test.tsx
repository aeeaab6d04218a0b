import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultAiPolicy, saveAiPolicy } from "../ai";
import { notesPage } from "../notes/testing";
import { INITIAL_CHAT, INITIAL_DESK, type ChatSnapshot, type Desk, type NextUp } from "./bridge";
import { captureFromCompanion } from "./capture";
import {
  answerLink,
  dayStrip,
  deskReferences,
  dueList,
  EXPLAIN_REQUEST,
  explainQuestion,
  holdFile,
  missingLine,
  NOT_ATTACHED,
  NOTHING_KEPT_HINT,
  popoverGreeting,
  todayList,
} from "./popoverModel";
import { PopoverView } from "./PopoverView";
import { companionPage } from "./testing";

let page: ReturnType<typeof companionPage> | null = null;
let notes: ReturnType<typeof notesPage> | null = null;
afterEach(() => {
  page?.done();
  page = null;
  notes?.done();
  notes = null;
  document.documentElement.removeAttribute("data-theme");
  saveAiPolicy(defaultAiPolicy());
});

const at = (h: number, m: number) => new Date(2026, 2, 9, h, m);

describe("the popover's rules", () => {
  it.each([
    [11, 59, null, "Good morning"],
    [12, 0, "Ana", "Good afternoon, Ana"],
    [17, 59, null, "Good afternoon"],
    [18, 0, "Ana", "Good evening, Ana"],
    [0, 0, null, "Good morning"],
  ])("at %i:%i greets %s as %s", (h, m, name, text) => {
    expect(popoverGreeting(at(h, m), name)).toBe(text);
  });

  it("a fifth held file pushes out the oldest, and the same token replaces its earlier self", () => {
    let held = ["a", "b", "c", "d"].map((t) => ({ token: t, name: `${t}.pdf` }));
    const fifth = holdFile(held, { token: "e", name: "e.pdf" });
    expect(fifth.held.map((f) => f.token)).toEqual(["b", "c", "d", "e"]);
    expect(fifth.dropped.map((f) => f.token)).toEqual(["a"]);
    held = fifth.held;
    const again = holdFile(held, { token: "c", name: "c2.pdf" });
    expect(again.held.map((f) => f.name)).toEqual(["b.pdf", "d.pdf", "e.pdf", "c2.pdf"]);
    expect(again.dropped).toEqual([]);
  });

  it.each([
    ["/deadlines/a1", { to: "main", route: "/deadlines/a1" }],
    ["/notes/../settings", { to: "main", route: "/settings" }],
    ["https://example.edu/page", { to: "web", url: "https://example.edu/page" }],
    ["//evil.example/x", null],
    ["http://example.edu", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["https://user:pw@example.edu/", null],
    ["", null],
  ])("a link to %s goes %j", (href, where) => {
    expect(answerLink(href)).toEqual(where);
  });

  it("Explain my screen asks the fixed request with a blank draft, else the draft, with the image as a data URL", () => {
    expect(explainQuestion("  ", "iVBOR")).toEqual({ text: EXPLAIN_REQUEST, images: ["data:image/png;base64,iVBOR"] });
    expect(explainQuestion(" What is q3? ", "iVBOR").text).toBe("What is q3?");
  });

  it("the due list keeps four items due since a day ago and marks those under 48 hours away", () => {
    const now = at(10, 0);
    const item = (title: string, hours: number) => ({ title, unit: "ECON1001", at: new Date(now.getTime() + hours * 3_600_000).toISOString(), to: `/deadlines/${title}` });
    const list = dueList([item("old", -25), item("late", -2), item("soon", 47), item("later", 49), item("far", 200), item("fifth", 300)], now);
    expect(list.map((d) => [d.item.title, d.urgent])).toEqual([
      ["late", true],
      ["soon", true],
      ["later", false],
      ["far", false],
    ]);
  });

  it("the day strip marks class hours over block hours and outlines this hour; today leaves out a class already next up", () => {
    const now = at(10, 30);
    const iso = (h: number, m = 0) => at(h, m).toISOString();
    const today = [
      { kind: "block" as const, title: "Read ch. 4", unit: null, where: null, start: iso(9), end: iso(11) },
      { kind: "class" as const, title: "Lecture", unit: "ECON1001", where: "Hall", start: iso(10, 30), end: iso(12) },
      { kind: "class" as const, title: "Tutorial", unit: "ECON1001", where: null, start: iso(15), end: iso(16) },
    ];
    const bars = dayStrip(today, now);
    expect(bars).toHaveLength(13);
    expect(bars.map((b) => b.kind?.[0] ?? "-").join("")).toBe("-bcc---c-----");
    expect(bars.filter((b) => b.now).map((b) => b.hour)).toEqual([10]);
    expect(todayList(today, now, false).map((t) => t.title)).toEqual(["Read ch. 4", "Lecture", "Tutorial"]);
    expect(todayList(today, now, true).map((t) => t.title)).toEqual(["Lecture", "Tutorial"]);
  });
});

const LIVE: ChatSnapshot = { ...INITIAL_CHAT, live: true };

function popover(options: { docked?: boolean; screen?: boolean; fetch?: () => unknown } = {}) {
  page = companionPage();
  page.fake.on("refs_fetch", options.fetch ?? (() => PAGE));
  for (const cmd of ["wemi_popover_close", "wemi_show_main", "wemi_notch_drop_forget"]) page.fake.on(cmd, () => null);
  page.fake.on("wemi_notch_status", () => ({ home: "orb", placement: "orb", notch: false, offer: false, docked: options.docked === true }));
  page.fake.on("wemi_screen_status", () => options.screen !== false);
  page.fake.on("wemi_screen_request", () => false);
  page.fake.on("wemi_screen_capture", () => "iVBORw0KGgo");
  const view = render(<PopoverView />);
  const p = page;
  const emit = (event: string, payload: unknown) => act(() => p.fake.emit(event, payload));
  const sentOf = (event: string) => p.sent.filter((s) => s.event === event).map((s) => s.payload);
  const calls = (cmd: string) => p.fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  return { ...view, emit, sentOf, calls };
}

const PAGE = { url: "https://pages.example.org/tides", title: "Tides", site: "Example", author: "", published: "" };
const ref = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  url: `https://pages.example.org/${id}`,
  title: id,
  site: "Example",
  author: "Jo Lee",
  published: "2024-03-05",
  at: 0,
  unit: "ECON1001",
  session: null,
  note: "",
  caption: "Example, kept 9 March 2026",
  ...extra,
});
const DESK: Desk = { ...INITIAL_DESK, unit: "ECON1001", unitLabel: "Economics", source: "chosen", units: ["ECON1001"] };

const NEXT: NextUp = {
  name: "Ana",
  next: { kind: "assessment", title: "Essay 1", unit: "ECON1001", where: null, at: new Date(Date.now() - 3_600_000).toISOString(), overdue: true, to: "/deadlines/essay-1" },
  loading: false,
  today: [],
  due: [],
};

describe("the popover page", () => {
  it("asks main for everything at start, greets, and opens next up in main", async () => {
    const p = popover();
    expect(p.sentOf("wemi://ask-next-up")).toHaveLength(1);
    expect(p.container.querySelector("[aria-label='Next up'] .skeleton")).not.toBeNull();
    p.emit("wemi://next-up", NEXT);
    expect(screen.getByText(/^Good (morning|afternoon|evening), Ana$/)).toBeTruthy();
    const next = screen.getByRole("button", { name: /Essay 1/ });
    expect(next.querySelector("[data-urgent]")?.textContent).toMatch(/^overdue/);
    fireEvent.click(next);
    expect(p.sentOf("wemi://intent")).toContainEqual({ kind: "open", to: "/deadlines/essay-1" });
    await vi.waitFor(() => expect(p.calls("wemi_show_main")).toHaveLength(1));
    p.emit("wemi://next-up", { ...NEXT, next: null });
    expect(screen.getByText("Nothing due. Enjoy it.")).toBeTruthy();
  });

  it("sends on Enter and deeply on Ctrl+Enter, with the held files, and empties the held list", () => {
    const p = popover();
    p.emit("wemi://chat", LIVE);
    p.emit("wemi://dropped", { token: "t1", name: "slides.pdf" });
    expect(screen.getByText("slides.pdf")).toBeTruthy();
    const box = screen.getByRole("textbox", { name: "Ask Wemi" });
    fireEvent.change(box, { target: { value: " What is this? " } });
    fireEvent.keyDown(box, { key: "Enter" });
    fireEvent.change(box, { target: { value: "And deeper?" } });
    fireEvent.keyDown(box, { key: "Enter", ctrlKey: true });
    expect(p.sentOf("wemi://question")).toEqual([
      { text: "What is this?", deep: false, files: [{ token: "t1", name: "slides.pdf" }] },
      { text: "And deeper?", deep: true },
    ]);
    expect(screen.queryByText("slides.pdf")).toBeNull();
    expect((box as HTMLTextAreaElement).value).toBe("");
  });

  it("a file dropped while asking is off is forgotten at once and said; asking going off forgets held files", async () => {
    const p = popover();
    p.emit("wemi://dropped", { token: "t0", name: "a.pdf" });
    await vi.waitFor(() => expect(p.calls("wemi_notch_drop_forget")).toEqual([{ token: "t0" }]));
    expect(screen.getByText(NOT_ATTACHED)).toBeTruthy();
    p.emit("wemi://chat", LIVE);
    p.emit("wemi://dropped", { token: "t1", name: "b.pdf" });
    p.emit("wemi://dropped", { token: "t2", name: "c.pdf" });
    expect(screen.queryByText(NOT_ATTACHED)).toBeNull();
    p.emit("wemi://chat", INITIAL_CHAT);
    await vi.waitFor(() => expect(p.calls("wemi_notch_drop_forget")).toEqual([{ token: "t0" }, { token: "t1" }, { token: "t2" }]));
    expect(screen.queryByText("b.pdf")).toBeNull();
  });

  it("Escape in the composer closes the popover", async () => {
    const p = popover();
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Escape" });
    await vi.waitFor(() => expect(p.calls("wemi_popover_close")).toHaveLength(1));
  });

  it("Note this sends the trimmed draft as a capture and shows what main said", () => {
    const p = popover();
    const box = screen.getByRole("textbox", { name: "Note for Wemi" });
    expect(screen.getByRole("button", { name: "Note this" }).hasAttribute("disabled")).toBe(true);
    fireEvent.change(box, { target: { value: "  check the week 5 reading  " } });
    fireEvent.click(screen.getByRole("button", { name: "Note this" }));
    expect(p.sentOf("wemi://intent")).toContainEqual({ kind: "capture", text: "check the week 5 reading" });
    p.emit("wemi://said", { text: "Saved to Tuvora Inbox in your notes.", bad: false });
    expect(screen.getByRole("status").textContent).toBe("Saved to Tuvora Inbox in your notes.");
    p.emit("wemi://said", { text: "Incognito is on, so nothing is written to your notes", bad: true });
    expect(screen.getByRole("alert").textContent).toContain("That didn't work");
  });

  it("Record starts after consent, the strip ticks and Stop sends record-stop", () => {
    const p = popover();
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    // Without consent the confirmation comes first.
    expect(p.sentOf("wemi://intent").some((i) => (i as { kind?: string }).kind === "record-start")).toBe(false);
    p.emit("wemi://recording", { status: "recording", title: "Lecture: Week 5", unit: "ECON1001", startedAt: Date.now() - 65_000 });
    const strip = screen.getByRole("group", { name: "Recording" });
    expect(strip.textContent).toContain("1:05");
    expect(strip.textContent).toContain("Lecture: Week 5");
    expect(screen.queryByRole("button", { name: "Record" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(p.sentOf("wemi://intent")).toContainEqual({ kind: "record-stop" });
    p.emit("wemi://recording", { status: "bogus", startedAt: 1 });
    expect(screen.queryByRole("group", { name: "Recording" })).toBeNull();
  });

  it("Explain my screen sends the fixed request with the window as a data URL, and clears the draft", async () => {
    const p = popover();
    p.emit("wemi://chat", LIVE);
    const button = await screen.findByRole("button", { name: "Explain my screen" });
    await vi.waitFor(() => expect(button.hasAttribute("disabled")).toBe(false));
    fireEvent.click(button);
    await vi.waitFor(() => expect(p.sentOf("wemi://question")).toEqual([{ text: EXPLAIN_REQUEST, deep: false, images: ["data:image/png;base64,iVBORw0KGgo"] }]));
  });

  it("Explain my screen without access shows the note, and the reason when asking is refused", async () => {
    const p = popover({ screen: false });
    p.emit("wemi://chat", LIVE);
    expect(await screen.findByText("Wemi needs permission to see one window")).toBeTruthy();
    expect(screen.getByText(/^Nothing is captured until you pick a window/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Explain my screen" }));
    expect(await screen.findByText(/Wayland session/)).toBeTruthy();
    expect(p.calls("wemi_screen_capture")).toEqual([]);
  });

  it("links in answers open in-app routes in main and nothing else but https", async () => {
    const p = popover();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    p.emit("wemi://chat", { ...LIVE, messages: [{ role: "ai", text: "See [the essay](/deadlines/essay-1), [the page](https://example.edu/x) and [this](javascript:alert(1)).", streaming: false }] });
    for (const name of ["the essay", "the page", "this"]) {
      const link = screen.queryByText(name);
      if (link) fireEvent.click(link);
    }
    expect(p.sentOf("wemi://intent")).toContainEqual({ kind: "open", to: "/deadlines/essay-1" });
    expect(open.mock.calls.map((c) => c[0])).toEqual(["https://example.edu/x"]);
    open.mockRestore();
  });

  it("docking forces the dark theme and undocking restores the setting before, also when none was set", async () => {
    for (const before of ["light", null]) {
      if (before) document.documentElement.setAttribute("data-theme", before);
      else document.documentElement.removeAttribute("data-theme");
      const p = popover();
      p.emit("wemi://dock", true);
      expect(p.container.querySelector("[data-layout=docked]")).not.toBeNull();
      expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
      expect(p.sentOf("wemi://intent")).toContainEqual({ kind: "opened" });
      p.emit("wemi://dock", false);
      expect(p.container.querySelector("[data-layout=free]")).not.toBeNull();
      expect(document.documentElement.getAttribute("data-theme")).toBe(before);
      p.unmount();
      page!.done();
      page = null;
    }
  });

  it("docked, the due panel shows until an answer is pending, then the chat", () => {
    const p = popover({ docked: true });
    const due = new Date(Date.now() + 3 * 3_600_000).toISOString();
    p.emit("wemi://next-up", { ...NEXT, due: [{ title: "Quiz 2", unit: "ECON1001", at: due, to: "/deadlines/quiz-2" }] });
    return vi.waitFor(() => {
      expect(p.container.querySelector("[data-layout=docked]")).not.toBeNull();
      expect(screen.getByRole("button", { name: /Quiz 2/ })).toBeTruthy();
      expect(screen.getByText("Drop a file here to file it under your notes.")).toBeTruthy();
      p.emit("wemi://chat", { ...LIVE, pending: { orb: "working", label: "Thinking" } });
      expect(screen.getByText("Thinking")).toBeTruthy();
    });
  });

  it("docked, a file dropped to ask about brings the chat with the held file beside the composer", async () => {
    const p = popover({ docked: true });
    p.emit("wemi://chat", LIVE);
    await vi.waitFor(() => expect(p.container.querySelector("[data-layout=docked]")).not.toBeNull());
    expect(screen.queryByRole("textbox", { name: "Ask Wemi" })).toBeNull();
    p.emit("wemi://dropped", { token: "t1", name: "tides.txt" });
    expect(screen.getByRole("button", { name: "Remove tides.txt" })).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "Ask Wemi" })).toBeTruthy();
  });
});

describe("noting a line from a companion window", () => {
  it.each([
    [{ classUnit: null, units: [], incognito: false }, { text: "Saved to Tuvora Inbox in your notes.", bad: false }, true],
    [{ classUnit: "NOPE1000", units: ["ECON1001"], incognito: false }, { text: "Saved to Tuvora Inbox in your notes.", bad: false }, true],
    [{ classUnit: null, units: [], incognito: true }, { text: "Incognito is on, so nothing is written to your notes", bad: true }, false],
  ])("%j answers %j", async (where, said, written) => {
    notes = notesPage();
    expect(await captureFromCompanion("  look up  the  Coase theorem ", where, new Date("2026-03-02T01:05:00Z"))).toEqual(said);
    expect(notes.has("Tuvora Inbox.md")).toBe(written);
    if (written) expect(notes.get("Tuvora Inbox.md")).toMatch(/\n- \d{4}-\d\d-\d\d \d\d:\d\d look up the Coase theorem\n$/);
  });

  it("without a notes folder the reason is said", async () => {
    notes = notesPage({ makeRoot: false, settings: { vaultPath: "" } });
    const said = await captureFromCompanion("a line", { classUnit: null, units: [], incognito: false });
    expect(said.bad).toBe(true);
    expect(said.text).not.toBe("");
  });
});

describe("the popover's kept references", () => {
  it("reads the desk's references of its unit field by field, with the fields a citation lacks", () => {
    const refs = deskReferences({
      unit: "ECON1001",
      refs: [ref("a"), ref("b", { unit: "LAWS1001" }), ref("c", { author: "", published: "soon", title: 7, filled: ["title", "nope"] }), { id: 3 }, null, "x"],
    });
    expect(refs.map((r) => [r.id, r.title, r.missing, r.filled])).toEqual([
      ["a", "a", [], []],
      ["c", "", ["author", "title", "published"], ["title"]],
    ]);
    expect(deskReferences({ unit: null, refs: [ref("a"), ref("d", { unit: null })] }).map((r) => r.id)).toEqual(["d"]);
  });

  it.each([
    [0, null],
    [1, "One page did not say everything a citation needs. The sheet marks them either way."],
    [3, "3 pages did not say everything a citation needs. The sheet marks them either way."],
  ])("%i pages missing fields say %j", (count, line) => {
    expect(missingLine(count)).toBe(line);
  });

  it("Paste link reads the copied link, asks main to keep it and shows the references", async () => {
    let answer: (page: unknown) => void = () => {};
    const p = popover({ fetch: () => new Promise((resolve) => (answer = resolve)) });
    p.emit("wemi://desk", DESK);
    expect(screen.queryByRole("button", { name: /^References/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Paste link" }));
    const reading = await screen.findByRole("button", { name: "Reading" });
    expect(reading.hasAttribute("disabled")).toBe(true);
    await act(async () => answer(PAGE));
    await vi.waitFor(() => expect(p.sentOf("wemi://intent")).toEqual([{ kind: "ref-add", page: PAGE }]));
    // The references show at once; until main has kept the page they are empty.
    expect(screen.getByText("Nothing kept yet")).toBeTruthy();
    expect(screen.getByText(NOTHING_KEPT_HINT)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Paste link" })).toBeTruthy();
    p.emit("wemi://desk", { ...DESK, refs: [ref("a"), ref("Tides", { author: "", published: "" }), ref("z", { unit: "LAWS1001" })] });
    const list = screen.getByRole("region", { name: "References" });
    expect(list.textContent).toContain("Tides");
    expect(list.textContent).toContain("Example, kept 9 March 2026");
    expect(list.textContent).toContain("No author, date");
    expect(list.textContent).not.toContain("LAWS1001");
    expect(screen.getByText("One page did not say everything a citation needs. The sheet marks them either way.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to Wemi" }));
    expect(screen.queryByRole("region", { name: "References" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "References 2" }));
    expect(screen.getByRole("region", { name: "References" })).toBeTruthy();
  });

  it("a link that cannot be read is said as a failure and nothing is kept", async () => {
    const p = popover({ fetch: () => Promise.reject(new Error("The copied text is not a web link")) });
    p.emit("wemi://said", { text: "Kept: Tides", bad: false });
    fireEvent.click(screen.getByRole("button", { name: "Paste link" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("That didn't work");
    expect(alert.textContent).toContain("The copied text is not a web link");
    expect(screen.queryByText("Kept: Tides")).toBeNull();
    expect(p.sentOf("wemi://intent")).toEqual([]);
    expect(screen.queryByRole("region", { name: "References" })).toBeNull();
  });

  it("moves, deletes, notes once on Enter and blur, writes the sheet and asks for the fill", () => {
    const p = popover();
    p.emit("wemi://chat", LIVE);
    p.emit("wemi://desk", { ...DESK, refs: [ref("a"), ref("b", { published: "" })] });
    fireEvent.click(screen.getByRole("button", { name: "References 2" }));
    const ups = screen.getAllByRole("button", { name: "Move up" });
    const downs = screen.getAllByRole("button", { name: "Move down" });
    expect([ups[0]!.hasAttribute("disabled"), downs[1]!.hasAttribute("disabled")]).toEqual([true, true]);
    fireEvent.click(ups[1]!);
    fireEvent.click(downs[0]!);
    fireEvent.click(screen.getAllByRole("button", { name: "Delete" })[1]!);
    const note = screen.getByRole("textbox", { name: "Note on b" });
    expect(note.getAttribute("placeholder")).toBe("One line about this");
    fireEvent.change(note, { target: { value: "the tide tables" } });
    fireEvent.keyDown(note, { key: "Enter" });
    fireEvent.blur(note);
    fireEvent.click(screen.getByRole("button", { name: "Ask Wemi to fill 1" }));
    fireEvent.click(screen.getByRole("button", { name: "Make a reference sheet" }));
    expect(p.sentOf("wemi://intent")).toEqual([
      { kind: "ref-move", id: "b", by: -1 },
      { kind: "ref-move", id: "a", by: 1 },
      { kind: "ref-delete", id: "b" },
      { kind: "ref-note", id: "b", note: "the tide tables" },
      { kind: "ref-fill" },
      { kind: "ref-sheet" },
    ]);
    p.emit("wemi://desk", { ...DESK, busy: true, refs: [ref("a"), ref("b", { published: "" })] });
    expect(screen.getByRole("button", { name: "Writing" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByRole("button", { name: "Ask Wemi to fill 1" }).hasAttribute("disabled")).toBe(true);
  });
});

describe("the popover under the AI-use policy", () => {
  it.each([
    ["No-AI mode", { noAi: true, unitsOff: [] }, "note", "No-AI mode is on. Turn it off in Settings to use AI."],
    ["AI off for the desk's unit", { noAi: false, unitsOff: ["ECON1001"] }, "ask", "AI is off for Economics, so Wemi won't answer about it. Ask about another unit and it will."],
  ])("with %s a live chat cannot take files or windows and the reason is said", async (_, policy, composer, reason) => {
    saveAiPolicy({ ...defaultAiPolicy(), ...policy });
    const p = popover();
    p.emit("wemi://chat", LIVE);
    p.emit("wemi://desk", { ...DESK, refs: [ref("a", { author: "" })] });
    expect(screen.getByText(reason)).toBeTruthy();
    expect(screen.getByRole("textbox", { name: composer === "ask" ? "Ask Wemi" : "Note for Wemi" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Explain my screen" })).toBeNull();
    expect(screen.queryByText("Add your own AI key in Settings to ask about your units and notes.")).toBeNull();
    p.emit("wemi://dropped", { token: "t9", name: "a.pdf" });
    await vi.waitFor(() => expect(p.calls("wemi_notch_drop_forget")).toEqual([{ token: "t9" }]));
    expect(screen.getByText(NOT_ATTACHED)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "References 1" }));
    expect(screen.queryByRole("button", { name: /^Ask Wemi to fill/ })).toBeNull();
    expect(screen.getByRole("button", { name: "Make a reference sheet" })).toBeTruthy();
  });

  it("AI turned off in another window takes asking away at once and lets the held files go", async () => {
    const p = popover();
    p.emit("wemi://chat", LIVE);
    p.emit("wemi://desk", DESK);
    p.emit("wemi://dropped", { token: "t1", name: "b.pdf" });
    expect(screen.getByText("b.pdf")).toBeTruthy();
    act(() => saveAiPolicy({ ...defaultAiPolicy(), unitsOff: ["ECON1001"] }));
    await vi.waitFor(() => expect(p.calls("wemi_notch_drop_forget")).toEqual([{ token: "t1" }]));
    expect(screen.queryByText("b.pdf")).toBeNull();
    // Another unit chosen: asking comes back.
    p.emit("wemi://desk", { ...DESK, unit: "LAWS1001", unitLabel: "Law" });
    expect(await screen.findByRole("button", { name: "Explain my screen" })).toBeTruthy();
  });
});
