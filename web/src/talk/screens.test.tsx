// The Talk section's screens with a fake microphone, voice and chat: the menu, a call from Start to
// End with its verdict, a quiz from its due queue, and a rehearsal from setup to its report.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TurnResult } from "../ai";
import { AppDataProvider, emptyAppData } from "../frame";
import { StudyPiecesProvider } from "../study";
import type { SpeechHandle, StartOptions } from "../speech";
import type { SpeakerStream } from "../voice";
import { QuizScreen } from "./QuizScreen";
import { RehearsalScreen } from "./RehearsalScreen";
import { TalkSection } from "./TalkSection";
import type { CallDeps } from "./useCall";

class Mic {
  starts: StartOptions[] = [];
  stops = 0;
  availability = async () => "available" as const;
  start = async (o: StartOptions): Promise<SpeechHandle> => (this.starts.push(o), { stop: async () => void this.stops++ });
  say(text: string, startedAt = Date.now(), endedAt?: number) {
    this.starts.at(-1)!.onSegment({ id: String(Math.random()), text, final: true, startedAt, ...(endedAt ? { endedAt } : {}) });
  }
}

// No voice pack here: every utterance ends at once, as it does before the voice is downloaded.
const silentVoice = () => ({
  say: async () => true,
  stream: (): SpeakerStream => ({ push: () => undefined, end: () => undefined, done: Promise.resolve(true) }),
  stop: () => undefined,
  close: async () => undefined,
});

function deps(replies: string[]) {
  const mic = new Mic();
  const asked: string[] = [];
  const d: CallDeps = {
    speech: mic,
    gate: () => null,
    voice: silentVoice,
    ask: async (request, onEvent) => {
      asked.push(JSON.stringify(request.messages));
      const text = replies.shift() ?? "";
      onEvent?.({ type: "text", delta: text });
      return { text } as TurnResult;
    },
  };
  return { mic, asked, d };
}

const inApp = (ui: React.ReactNode) => (
  <AppDataProvider data={emptyAppData(new Date())}>
    <MemoryRouter>{ui}</MemoryRouter>
  </AppDataProvider>
);

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: false }));
afterEach(() => vi.useRealTimers());

describe("TalkSection", () => {
  it("shows the menu, runs a teachback call and keeps its conversation after End", async () => {
    const { mic, asked, d } = deps(["Explain a pointer.", "Partly right. It holds an address.\nVERDICT: partly"]);
    render(
      <AppDataProvider data={emptyAppData(new Date())}>
        <MemoryRouter initialEntries={["/study/COMP1511?talk=teachback"]}>
          <TalkSection unit="COMP1511" week={2} deps={d} />
        </MemoryRouter>
      </AppDataProvider>,
    );
    expect(screen.getByRole("group", { name: "What kind of call" })).toBeTruthy();
    expect(screen.getByRole("group", { name: "Learn options" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /I'll explain it/ }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Start talking" }));
    await settle();
    expect(screen.queryByRole("group", { name: "What kind of call" })).toBeNull();
    expect(screen.getByText("Explain a pointer.")).toBeTruthy();
    mic.say("a pointer is a variable");
    await act(() => vi.advanceTimersByTimeAsync(2300));
    expect(asked[1]).toContain("a pointer is a variable");
    expect(screen.getByText("Partly right. It holds an address.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "End" }));
    await settle();
    expect(screen.getByRole("group", { name: "What kind of call" })).toBeTruthy();
    expect(screen.getByText("The conversation")).toBeTruthy();
    expect(screen.getByText("· partly right")).toBeTruthy();
  });

  it("shows the hub's own Memorise stage for the Memorise choice, and says so when nobody installed it", () => {
    const memorise = () => <p>The memorise stage</p>;
    const talk = (
      <MemoryRouter initialEntries={["/study/COMP1511?talk=memorise"]}>
        <TalkSection unit="COMP1511" week={2} />
      </MemoryRouter>
    );
    const filled = render(
      <AppDataProvider data={emptyAppData(new Date())}>
        <StudyPiecesProvider value={{ stages: { memorise } }}>{talk}</StudyPiecesProvider>
      </AppDataProvider>,
    );
    expect(within(filled.container).getByText("The memorise stage")).toBeTruthy();
    expect(within(filled.container).queryByRole("group", { name: "Memorise options" })).toBeNull();
    const empty = render(<AppDataProvider data={emptyAppData(new Date())}>{talk}</AppDataProvider>);
    expect(within(empty.container).getByText("Memorise is not available yet")).toBeTruthy();
  });
});

describe("QuizScreen", () => {
  it("offers the quiz only with cards due and counts the reviews after", async () => {
    const { mic, d } = deps([]);
    const recorded: string[] = [];
    const due = async () => ({ queue: [{ key: "k1", card: { front: "Capital of France?", back: "Paris" } }] });
    render(inApp(<QuizScreen unit="COMP1511" deps={d} due={due} record={(key) => recorded.push(key)} />));
    await settle();
    expect(screen.getByText(/^1 card is due in COMP1511\. Wemi asks/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start the quiz" }));
    await settle();
    expect(screen.getByText("Card 1 of 1")).toBeTruthy();
    expect(screen.getByText("Capital of France?")).toBeTruthy();
    mic.say("paris");
    await act(() => vi.advanceTimersByTimeAsync(2300));
    expect(recorded).toEqual(["k1"]);
    expect(screen.getByText("Last quiz: 1 card reviewed.")).toBeTruthy();

    const empty = render(inApp(<QuizScreen unit="MATH1131" deps={d} due={async () => ({ queue: [] })} />));
    await settle();
    const second = within(empty.container);
    expect(second.getByText(/^Nothing is due in MATH1131 today\./)).toBeTruthy();
    expect(second.queryByRole("button", { name: "Start the quiz" })).toBeNull();
  });
});

describe("RehearsalScreen", () => {
  it("times the run with its sections and reports pace, fillers and pauses", async () => {
    const { mic, d } = deps([]);
    const t0 = Date.now();
    render(inApp(<RehearsalScreen unit="COMP1511" week={2} deps={d} />));
    fireEvent.change(screen.getByLabelText("Target time, in minutes"), { target: { value: "1x" } });
    expect((screen.getByLabelText("Target time, in minutes") as HTMLInputElement).value).toBe("1");
    fireEvent.change(screen.getByLabelText(/^Sections/), { target: { value: "Intro 0.5\nBody" } });
    fireEvent.click(screen.getByRole("button", { name: "Start presenting" }));
    await settle();
    expect(screen.getByText("Start when you're ready. Wemi is listening, not talking.")).toBeTruthy();
    mic.say("um so today, like, we look at pointers", t0, t0 + 4000);
    await act(() => vi.advanceTimersByTimeAsync(9000));
    mic.say("a pointer holds an address", t0 + 9000, t0 + 12000);
    fireEvent.keyDown(window, { key: "ArrowRight" });
    await act(() => vi.advanceTimersByTimeAsync(60000));
    fireEvent.click(screen.getByRole("button", { name: "End" }));
    await settle();
    expect(mic.stops).toBe(1);
    expect(screen.getByText("1:09")).toBeTruthy();
    expect(screen.getByText("0:09 over")).toBeTruthy();
    expect(screen.getByText("like 1, um 1")).toBeTruthy();
    expect(screen.getByText("Intro: 0:09 of 0:30")).toBeTruthy();
    expect(screen.getByText("Body: 1:00")).toBeTruthy();
    expect(screen.getByText("1 pause over three seconds, the longest 0:05.")).toBeTruthy();
  });
});
