import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, pointBridge, restoreBridge } from "../shell";
import { dwellOf, matchStep, NO_ANSWER, PointSession, titleOf, type Exchange, type SessionDeps } from "./session";
import type { PointCapture, PointStatus, Step } from "./types";

afterEach(() => {
  delete window.__TUVORA_IPC__;
  restoreBridge();
  vi.useRealTimers();
});

// A window at (100, 100) whose capture is twice its size in pixels.
const CAPTURE: PointCapture = {
  image: "IMG",
  closeUp: "CLOSE",
  frame: { window: { x: 100, y: 100, w: 500, h: 300 }, image: { w: 1000, h: 600 } },
  words: [
    { id: 1, text: "Photosynthesis", line: 1, box: { x: 200, y: 100, w: 200, h: 40 } },
    { id: 2, text: "converts", line: 1, box: { x: 420, y: 100, w: 120, h: 40 } },
    { id: 3, text: "far", line: 2, box: { x: 980, y: 580, w: 20, h: 20 } },
  ],
  anchors: [{ id: 1, x: 300, y: 120, said: "end" }],
  app: "Firefox",
};

interface Options {
  capture?: PointCapture | (() => never);
  status?: Partial<PointStatus>;
  settings?: Record<string, string>;
  route?: string;
  canSpeak?: boolean;
}

// The session against the fake bridge (every point command answered and logged) and fakes of the
// chat, dictation and voice. Timers are Vitest's.
function rig(o: Options = {}) {
  vi.useFakeTimers();
  const fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  fake.on("point_status", () => ({ enabled: true, screen: true, chord: "opt+cmd", ...o.status }));
  fake.on("point_capture", () => (typeof o.capture === "function" ? o.capture() : (o.capture ?? CAPTURE)));
  for (const c of ["point_marks", "point_clear", "point_face", "point_face_near", "point_end", "point_card", "point_caption", "point_trace"]) fake.on(c, () => null);
  const asked: Parameters<SessionDeps["ask"]>[0][] = [];
  const mic = { on: null as Parameters<SessionDeps["dictate"]>[0] | null, starts: 0, stops: 0 };
  const voice = {
    canSpeak: o.canSpeak ?? false,
    stops: 0,
    pushed: [] as string[],
    ended: false,
    options: null as Parameters<SessionDeps["voice"]["stream"]>[0] | null,
    finishSpeaking: () => {},
    stop() {
      this.stops++;
    },
    stream(options: Parameters<SessionDeps["voice"]["stream"]>[0]) {
      this.options = options;
      this.pushed = [];
      this.ended = false;
      return {
        push: (t: string) => this.pushed.push(t),
        end: () => (this.ended = true),
        done: new Promise<boolean>((resolve) => {
          this.finishSpeaking = () => {
            this.pushed.forEach((t, i) => options.onSentence?.(t.trim(), i));
            resolve(true);
          };
        }),
      };
    },
  };
  let focused = 0;
  const session = new PointSession({
    bridge: { ...pointBridge, status: () => pointBridge.status<PointStatus>(), capture: () => pointBridge.capture<PointCapture>() },
    settings: async () => o.settings ?? {},
    route: async () => ({ kind: o.route ?? "own_key" }),
    ask: (q) => asked.push(q),
    dictate: async (options) => {
      mic.on = options;
      mic.starts++;
      return { stop: async () => void mic.stops++ };
    },
    speechErrorText: (code) => `speech ${code}`,
    voice,
    now: () => Date.now(),
    random: () => 0.5,
    focusInput: () => focused++,
  });
  const args = (cmd: string) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args as Record<string, unknown>);
  const traces = () => args("point_trace").map((a) => String(a.line));
  const captions = () => args("point_caption").map((a) => [a.text, a.tone]);
  let n = 0;
  const say = (text: string) => mic.on?.onSegment({ id: `s${n++}`, text, startedAt: n });
  const answer = (raw: string, streaming: boolean, id = session.state.exchanges.at(-1)?.id) =>
    session.chat({ messages: [{ role: "user", pointId: id, text: "q" }, { role: "ai", raw, text: raw, streaming }] });
  const settle = (ms = 0) => vi.advanceTimersByTimeAsync(ms);
  // A hold over the window, the words said while holding, and the release.
  const hold = async (said = "", action = "ask") => {
    await session.holdStart({ x: 300, y: 200, action });
    if (said) say(said);
    session.holdEnd();
    await settle(300);
  };
  return { fake, session, asked, mic, voice, args, traces, captions, say, answer, settle, hold, focused: () => focused };
}

describe("one exchange from hold to answer", () => {
  it("asks what was said about the capture and plays the streamed answer back with its marks", async () => {
    const r = rig({ route: "trial" });
    await r.session.holdStart({ x: 300, y: 200, action: "ask" });
    expect(r.session.state.phase).toBe("listening");
    expect(r.captions().at(-1)).toEqual(["Listening", "status"]);
    r.say("what is this");
    expect(r.captions().at(-1)).toEqual(["what is this", "heard"]);
    r.session.holdEnd();
    await r.settle(300);

    // The hosted allowance gets no close-up.
    expect(r.asked).toHaveLength(1);
    const q = r.asked[0]!;
    expect(q.text).toBe("what is this");
    expect(q.images).toEqual(["data:image/jpeg;base64,IMG"]);
    expect(q.point.context).toContain("There is no close-up, only image 1.");
    expect(q.point.near).toBe("Photosynthesis converts");
    expect(q.point.own).toBe(false);
    expect(r.session.state.phase).toBe("thinking");
    expect(r.captions().at(-1)).toEqual(["Thinking", "status"]);

    r.answer("@mark circle t1\nPhotosynthesis makes food. It", true);
    expect(r.session.state.phase).toBe("answering");
    // The word in screen points, padded by 6: (100 + 200/2 - 6, 100 + 100/2 - 6, 100 + 12, 20 + 12).
    const circle = { kind: "circle", rect: { x: 194, y: 144, w: 112, h: 32 }, from: null, to: null, text: null };
    expect(r.args("point_marks")).toEqual([{ marks: [circle], dim: false }]);
    expect(r.args("point_face_near")).toEqual([{ near: circle.rect }]);
    expect(r.captions().at(-1)).toEqual(["Photosynthesis makes food.", "said"]);

    r.answer("@mark circle t1\nPhotosynthesis makes food. It runs on light.\nWant an example?", false);
    await r.settle(dwellOf("Photosynthesis makes food."));
    expect(r.captions().at(-1)).toEqual(["It runs on light.", "said"]);
    await r.settle(dwellOf("It runs on light.") + dwellOf("Want an example?"));
    expect(r.session.state.phase).toBe("done");
    // The card shows beside the marks, and from then on the overlay shows no caption.
    expect(r.args("point_card").at(-1)).toEqual({ near: circle.rect, w: 380, h: 200, focus: false });
    expect(r.captions().at(-1)).toEqual([null, "said"]);
    r.session.caption("anything");
    expect(r.captions().at(-1)).toEqual([null, "said"]);
    expect(r.traces().map((t) => t.split(" ")[0])).toEqual(["hold", "capture", "sent", "first", "answered"]);
    expect(r.traces()[1]).toMatch(/^capture ok action=ask said=3w words=3 anchors=end app=Firefox \d+ms$/);
    expect(r.traces()[2]).toMatch(/^sent p\w+ action=ask typed=false voice=false images=1 words=3 anchors=1 own=false$/);
    expect(r.traces()[4]).toMatch(/ steps=3 marks=1 spoken=false ms=\d+$/);
  });

  it("a hold while point-and-ask is off does nothing at all", async () => {
    const r = rig({ status: { enabled: false } });
    await r.hold("hello");
    expect(r.fake.calls.map((c) => c.cmd)).toEqual(["point_status"]);
    expect(r.session.state.phase).toBe("idle");
  });

  it.each([
    ["nothing heard: asks at once", "", true],
    ["words heard: waits for the keys", "what about this", false],
  ])("circling while listening, %s", async (_, said, asks) => {
    const r = rig({ capture: { ...CAPTURE, anchors: [{ id: 1, x: 300, y: 120, said: "circled", box: { x: 180, y: 80, w: 400, h: 80 } }] } });
    await r.session.holdStart({ x: 300, y: 200, action: "ask" });
    if (said) r.say(said);
    r.session.circled();
    await r.settle(300);
    expect(r.asked.length).toBe(asks ? 1 : 0);
    if (!asks) expect(r.session.state.phase).toBe("listening");
  });

  it("nothing said and only resting anchors opens the card to type, then asks what is typed", async () => {
    const r = rig();
    await r.hold();
    expect(r.session.state.phase).toBe("typing");
    expect(r.asked).toEqual([]);
    expect(r.args("point_card").at(-1)).toMatchObject({ focus: true, w: 380 });
    await r.settle(30);
    expect(r.focused()).toBe(1);
    r.session.submit();
    await r.settle();
    expect(r.asked[0]).toMatchObject({ text: "Explain this.", images: ["data:image/jpeg;base64,IMG", "data:image/jpeg;base64,CLOSE"] });
  });

  it("a clicked anchor with nothing said asks Explain this, and a fixed action asks its prompt", async () => {
    const r = rig({ capture: { ...CAPTURE, anchors: [{ id: 1, x: 300, y: 120, said: "clicked" }] } });
    await r.hold();
    expect(r.asked.at(-1)?.text).toBe("Explain this.");
    await r.hold("the leaves", "explain");
    expect(r.asked.at(-1)?.text).toBe("Explain this simply, as if I'm seeing it for the first time. The leaves");
  });

  it("a failed capture shows why and offers typing", async () => {
    const r = rig({
      capture: () => {
        throw new Error("Wemi only looks while you hold the keys");
      },
    });
    await r.hold("what");
    expect(r.session.state).toMatchObject({ phase: "typing", error: "Wemi only looks while you hold the keys" });
    expect(r.traces()).toContain("capture failed: Wemi only looks while you hold the keys");
  });

  it("an answer that arrives whole without sentences finishes at once", async () => {
    const r = rig();
    await r.hold("hi");
    r.answer("", false);
    expect(r.session.state.phase).toBe("done");
  });

  it("no answer after 45 seconds ends the wait with a sentence", async () => {
    const r = rig();
    await r.hold("hi");
    // The question went out during the hold's last 300 ms.
    await r.settle(44_600);
    expect(r.session.state.phase).toBe("thinking");
    await r.settle(400);
    expect(r.session.state).toMatchObject({ phase: "done", error: NO_ANSWER });
    expect(r.traces().at(-1)).toMatch(/^no answer p\w+ after 45000ms$/);
  });

  it.each([
    ["an error in the chat", (r: ReturnType<typeof rig>) => r.session.chat({ messages: [{ role: "user", pointId: r.session.state.exchanges[0]!.id }, { role: "error", text: "No AI is set up." }] }), "No AI is set up."],
    ["the relay", (r: ReturnType<typeof rig>) => r.session.said("Wemi is busy."), "Wemi is busy."],
  ])("%s ends the wait with its message", async (_, act, message) => {
    const r = rig();
    await r.hold("hi");
    act(r);
    expect(r.session.state).toMatchObject({ phase: "done", error: message });
  });
});

describe("speaking the answer", () => {
  it.each([
    // pref, typed question, toggle on, spoken
    ["auto", false, true, true],
    ["auto", true, true, false],
    ["always", true, true, true],
    ["never", false, true, false],
    ["auto", false, false, false],
  ])("preference %s, typed %s, out loud %s: spoken %s", async (pref, typed, loud, spoken) => {
    const r = rig({ canSpeak: true, settings: { wemiPointSpeak: pref } });
    r.session.setOutLoud(loud);
    const capture = typed ? { ...CAPTURE, anchors: [{ id: 1, x: 300, y: 120, said: "circled" }] } : CAPTURE;
    r.fake.on("point_capture", () => capture);
    await r.hold(typed ? "" : "what is this");
    expect(r.voice.options !== null).toBe(spoken);
    expect(r.traces().find((t) => t.startsWith("sent"))).toContain(`voice=${spoken}`);
  });

  it("shows each step as its sentence is spoken, then opens talk-back and asks the reply after a pause", async () => {
    const r = rig({ canSpeak: true });
    await r.hold("what is this");
    r.answer("Plants make food. They use light.", false);
    expect(r.voice.pushed).toEqual(["Plants make food. ", "They use light. "]);
    expect(r.voice.ended).toBe(true);
    r.voice.finishSpeaking();
    await r.settle();
    expect(r.session.state.phase).toBe("done");
    await r.settle(350);
    expect(r.session.state.phase).toBe("replying");
    expect(r.captions().at(-1)).toEqual([null, "status"]);
    r.say("tell me more");
    await r.settle(1299);
    expect(r.asked).toHaveLength(1);
    await r.settle(1);
    await r.settle();
    expect(r.asked.at(-1)?.text).toBe("tell me more");
    expect(r.traces()).toContain("talk back reply 3w");
  });

  it("talk-back closes after six seconds of silence", async () => {
    const r = rig({ canSpeak: true });
    await r.hold("what is this");
    r.answer("Plants make food.", false);
    r.voice.finishSpeaking();
    await r.settle(350);
    expect(r.session.state.phase).toBe("replying");
    await r.settle(6000);
    expect(r.session.state.phase).toBe("done");
    expect(r.traces().at(-1)).toMatch(/^talk back closed silent p\w+$/);
    expect(r.args("point_face").at(-1)).toEqual({ state: "resting", level: null });
  });
});

describe("follow-ups and going back", () => {
  it("a second question dims the first marks once, and going back redraws the first answer's marks", async () => {
    const r = rig();
    await r.hold("what is this");
    r.answer("@mark box t1\nOne thing.", false);
    await r.settle(dwellOf("One thing."));
    r.session.setInput("and this?");
    r.session.submit();
    await r.settle();
    r.answer("@mark underline t2\nSecond.\n@mark circle t2\nThird.", false);
    await r.settle(10_000);
    expect(r.args("point_marks").map((a) => [(a.marks as { kind: string }[]).map((m) => m.kind), a.dim])).toEqual([
      [["box"], false],
      [["underline"], true],
      [["circle"], false],
    ]);
    expect(r.session.state.exchanges.map(titleOf)).toEqual(["Photosynthesis", "converts"]);
    r.session.back(0);
    await r.settle();
    expect(r.session.state.exchanges).toHaveLength(1);
    expect(r.session.state.phase).toBe("done");
    const after = r.fake.calls.map((c) => c.cmd).filter((c) => c === "point_clear" || c === "point_marks");
    expect(after.slice(-2)).toEqual(["point_clear", "point_marks"]);
    expect(r.args("point_marks").at(-1)).toMatchObject({ dim: false });
  });

  it("Close resets everything and ends the exchange", async () => {
    const r = rig();
    await r.hold("what is this");
    r.session.reset();
    expect(r.session.state).toMatchObject({ phase: "idle", exchanges: [] });
    expect(r.fake.calls.at(-1)?.cmd).toBe("point_end");
  });
});

describe("helpers", () => {
  it.each([
    ["one two", 1500],
    [Array(10).fill("w").join(" "), 2800],
    [Array(40).fill("w").join(" "), 5200],
  ])("a sentence of %j dwells %i ms", (s, ms) => expect(dwellOf(s)).toBe(ms));

  const steps: Step[] = ["Plants make food.", "They use light, mostly.", "Want an example?"].map((text, index) => ({ index, text, marks: [] }));
  it.each([
    ["They use light, mostly.", 0, 1],
    ["plants make food", 2, 0],
    ["Something else entirely", 1, 1],
    ["Something else entirely", 5, 2],
  ])("the spoken %j with %i shown is step %i", (sentence, shown, want) => expect(matchStep(steps, shown, sentence)).toBe(want));

  it("titles fall back to the question's first words, cut to 24 characters", () => {
    const ex = { question: "why does the cell divide at all", steps: [], capture: CAPTURE } as unknown as Exchange;
    expect(titleOf(ex)).toBe("why does the cell");
    expect(titleOf({ ...ex, question: "why does the mitochondria produce energy" })).toBe("why does the mitochondr…");
    expect(titleOf({ ...ex, question: "Photosynthesisandrespiration together" })).toBe("Photosynthesisandrespir…");
    expect(titleOf({ ...ex, question: "" })).toBe("This");
  });
});
