import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Route, Routes, useLocation } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { notesPages } from "../../notes/testing";
import { AskBox, startersThatFit, STARTER_GAP } from "./AskBox";
import { ChatView, FOLLOW_PX } from "./ChatView";
import { installPointReplyText } from "./chatText";
import { renderWatch } from "./renderWatch";
import { AssistantProvider, useAssistant, type AssistantValue, type TurnEngine } from "./state";
import { FrameHarness, liveData, scripted } from "./testing";
import type { Starter } from "./starters";

const open = notesPages();
afterEach(() => localStorage.clear());

let state: AssistantValue;
let where = "";
function Probe() {
  state = useAssistant();
  where = useLocation().pathname + useLocation().search;
  return null;
}

const mount = (engine: TurnEngine, body: React.ReactNode, at = "/today") =>
  render(
    <FrameHarness data={liveData(true)} at={at}>
      <AssistantProvider engine={engine}>
        <Probe />
        <Routes>
          <Route path="*" element={body} />
        </Routes>
      </AssistantProvider>
    </FrameHarness>,
  );

describe("startersThatFit", () => {
  it.each([
    [[100, 100, 100], 340, 3],
    [[100, 100, 100], 339, 2],
    [[100, 100, 100], 220, 2],
    [[100, 100, 100], 219, 1],
    [[300], 299, 0],
    [[], 10, 0],
  ])("of %o in %i px: %i", (widths, room, n) => {
    expect(startersThatFit(widths, room)).toBe(n);
    expect(STARTER_GAP).toBe(20);
  });
});

describe("the ask box", { timeout: 30_000 }, () => {
  const STARTERS: Starter[] = [
    { label: "Plan my week", to: "/calendar", hint: "Opens Calendar" },
    { label: "Deadlines", text: "What's due in the next two weeks?" },
    { label: "Explain", text: "Explain " },
  ];

  it("asks a finished starter on Wemi's page, and keeps one to finish in the box", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine, <AskBox starters={STARTERS} />);
    fireEvent.click(screen.getByRole("button", { name: "Explain" }));
    expect(state.draft).toBe("Explain ");
    expect(calls).toHaveLength(0);
    // The row goes while the box holds text.
    expect(screen.queryByRole("group", { name: "Suggestions" })).toBeNull();
    act(() => state.setDraft(""));
    fireEvent.click(screen.getByRole("button", { name: "Deadlines" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(where).toBe("/wemi");
    expect(state.chat[0]).toMatchObject({ role: "user", text: "What's due in the next two weeks?" });
  });

  it("opens a link starter's page with its hint as the tooltip", () => {
    open();
    const { engine } = scripted();
    mount(engine, <AskBox starters={STARTERS} />);
    const link = screen.getByRole("button", { name: "Plan my week" });
    expect(link.getAttribute("title")).toBe("Opens Calendar");
    fireEvent.click(link);
    expect(where).toBe("/calendar");
  });

  it("sends what is typed from Wemi's page, marked as from the box", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine, <AskBox starters={STARTERS} />);
    fireEvent.change(screen.getByRole("textbox", { name: "Message Wemi" }), { target: { value: "Is week 3 examinable?" } });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Message Wemi" }), { key: "Enter" });
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(where).toBe("/wemi");
  });
});

describe("the chat view", { timeout: 30_000 }, () => {
  it("puts the typed suggestion into the panel's box", async () => {
    open();
    const { engine } = scripted();
    mount(engine, <ChatView open />);
    fireEvent.click(await screen.findByRole("button", { name: "Put this in the box" }));
    expect(state.draft).toBe("What's due in the next two weeks?");
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Message Wemi" }));
  });

  it("shows the page's home with the question and the ask box", () => {
    open();
    const { engine } = scripted();
    mount(engine, <ChatView open variant="page" />, "/wemi");
    expect(screen.getByRole("heading", { name: "What are you working on?" })).toBeTruthy();
    expect(screen.getByRole("group", { name: "Suggestions" }).textContent).toContain("Plan my week");
    expect(screen.getAllByRole("textbox", { name: "Message Wemi" })).toHaveLength(1);
  });

  it("opens an in-app link of an answer and shows its sources; a point answer hides the pointer's lines", async () => {
    open();
    const undo = installPointReplyText((raw) => raw.replace(/^@.*\n?/gm, ""));
    try {
      const { engine, calls } = scripted();
      mount(engine, <ChatView open />);
      let p!: Promise<boolean>;
      act(() => {
        p = state.ask("When is it due?");
      });
      await waitFor(() => expect(calls).toHaveLength(1));
      calls[0]!.resolve({
        text: "It is due Friday. See [the deadline](/deadlines?id=a1).",
        citations: [{ n: 1, title: "Outline", quote: "Due Friday", page: 2, unit: "ECON1001", week: null, at: 16 }],
      });
      await p;
      expect(await screen.findByRole("img", { name: "Source 1: Outline, ECON1001 · page 2" })).toBeTruthy();
      expect(screen.getByRole("link", { name: /Outline · ECON1001 · page 2/ }).getAttribute("href")).toBe("/units/ECON1001");
      fireEvent.click(screen.getByRole("link", { name: "the deadline" }));
      expect(where).toBe("/deadlines?id=a1");

      act(() => {
        p = state.ask("What is this?", { point: { id: "pt1", context: "a chart" } });
      });
      await waitFor(() => expect(calls).toHaveLength(2));
      calls[1]!.resolve({ text: "@mark box a1\nThat is the legend." });
      await p;
      await waitFor(() => expect(document.body.textContent).toContain("That is the legend."));
      expect(document.body.textContent).not.toContain("@mark");
    } finally {
      undo();
    }
  });

  it("leaves the earlier messages undrawn while an answer streams", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine, <ChatView open />);
    const turn = (question: string) => {
      let p!: Promise<boolean>;
      act(() => {
        p = state.ask(question);
      });
      return p;
    };
    const answers = ["It is **due** on `Friday`.\n\n- one\n- two", "I kept that [[memory:m1]] in mind."];
    for (const [i, a] of answers.entries()) {
      const p = turn(`Question ${i}`);
      await waitFor(() => expect(calls).toHaveLength(i + 1));
      calls[i]!.resolve({ text: a });
      await p;
    }
    void turn("And the long version?");
    await waitFor(() => expect(calls).toHaveLength(3));
    const earlier = [...document.querySelectorAll(".wemi-list > .wemi-msg")];
    // Two turns and the new question.
    expect(earlier).toHaveLength(5);
    const pieces = ["First part. ", "Second **part**. ", "Third part with `code`."];
    calls[2]!.emit({ type: "text", delta: pieces[0]! });
    await screen.findByText(/First part/);
    const watch = renderWatch(earlier);
    expect(watch.components).toBeGreaterThanOrEqual(5);
    for (const piece of pieces.slice(1)) {
      calls[2]!.emit({ type: "text", delta: piece });
      await waitFor(() => expect(document.querySelector("[aria-busy] .wemi-answer")?.textContent).toContain(piece.replace(/\*\*|`/g, "").trim()));
      expect(watch.rendered()).toBe(0);
    }
    expect([...document.querySelectorAll(".wemi-list > .wemi-msg")].slice(0, 5)).toEqual(earlier);
  });
});

describe("following the end of the chat", { timeout: 30_000 }, () => {
  it("goes to the end once a frame while the reader is there, leaves one reading back, and follows again on a new question", async () => {
    open();
    // Frames are drawn when the test says so.
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => frames.push(cb));
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => {});
    try {
      const { engine, calls } = scripted();
      mount(engine, <ChatView open />);
      let turn!: Promise<boolean>;
      act(() => {
        turn = state.ask("Explain markets");
      });
      await waitFor(() => expect(calls).toHaveLength(1));
      const el = document.querySelector<HTMLElement>(".wemi-scroll")!;
      let height = 2000;
      let top = 0;
      Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => height });
      Object.defineProperty(el, "clientHeight", { configurable: true, get: () => 600 });
      // As in a browser, a scroll stops where the last screenful starts.
      const end = () => height - 600;
      Object.defineProperty(el, "scrollTop", { configurable: true, get: () => top, set: (v: number) => (top = Math.min(v, end())) });
      const moves: number[] = [];
      el.scrollTo = ((o: ScrollToOptions) => {
        moves.push(o.top!);
        top = Math.min(o.top!, end());
      }) as typeof el.scrollTo;
      const drawFrame = () => act(() => frames.splice(0).forEach((cb) => cb(performance.now())));
      const readerAt = (at: number) => {
        top = at;
        fireEvent.scroll(el);
      };
      let written = "";
      const write = async (delta: string, grow = 40) => {
        height += grow;
        written += delta;
        calls.at(-1)!.emit({ type: "text", delta });
        await waitFor(() => expect(document.querySelector("[aria-busy] .wemi-answer")?.textContent).toBe(written));
      };
      drawFrame();
      moves.length = 0;

      // Three writes between two frames: one move, to the end.
      await write("Markets ");
      await write("clear ");
      await write("prices. ");
      expect(moves).toEqual([]);
      drawFrame();
      expect(moves).toEqual([height]);

      // The view's own move is reported after the end grew by more than the follow distance: still following.
      await write("Supply ", FOLLOW_PX + 200);
      fireEvent.scroll(el);
      drawFrame();
      expect(moves.at(-1)).toBe(height);

      // A reader gone back further than the follow distance stays put, also when moving down a little.
      readerAt(end() - (FOLLOW_PX + 100));
      const reading = top;
      moves.length = 0;
      await write("meets ");
      drawFrame();
      readerAt(reading + 50);
      await write("demand. ");
      drawFrame();
      expect(moves).toEqual([]);
      expect(top).toBe(reading + 50);

      // Back within the follow distance, the view follows again.
      readerAt(end() - (FOLLOW_PX - 10));
      await write("Then ");
      drawFrame();
      expect(moves).toEqual([height]);

      // Reading back when the answer ends; a new question follows the end again.
      readerAt(100);
      written = "";
      calls[0]!.resolve({ text: "Markets clear prices. Supply meets demand. Then " });
      await turn;
      drawFrame();
      moves.length = 0;
      act(() => {
        turn = state.ask("And monopolies?");
      });
      await waitFor(() => expect(calls).toHaveLength(2));
      drawFrame();
      expect(moves).toEqual([height]);
      calls[1]!.resolve({ text: "One seller." });
      await turn;
    } finally {
      vi.restoreAllMocks();
    }
  });
});
