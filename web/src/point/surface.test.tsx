import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, pointBridge, restoreBridge, type FakeBridge } from "../shell";
import { answerStoresFromMemory } from "../shell/testing";
import { DEFAULT_ACTIONS, writeActions } from "./actions";
import type { SessionDeps } from "./session";
import { liveDeps, PointSurface } from "./surface";
import type { PointCapture, PointStatus } from "./types";

afterEach(() => {
  delete window.__TUVORA_IPC__;
  restoreBridge();
});

const CAPTURE: PointCapture = {
  image: "IMG",
  closeUp: null,
  frame: { window: { x: 0, y: 0, w: 1000, h: 600 }, image: { w: 1000, h: 600 } },
  words: [{ id: 1, text: "Osmosis", line: 1, box: { x: 100, y: 100, w: 120, h: 30 } }],
  anchors: [{ id: 1, x: 150, y: 110, said: "end" }],
  app: "Firefox",
};

// The card's page on the fake bridge: native events and the main window's chat arrive as events.
function page() {
  const fake: FakeBridge = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  fake.on("point_status", () => ({ enabled: true, screen: true, chord: "opt+cmd" }));
  fake.on("point_capture", () => CAPTURE);
  for (const c of ["point_marks", "point_clear", "point_face", "point_face_near", "point_end", "point_card", "point_caption", "point_trace"]) fake.on(c, () => null);
  const asked: Parameters<SessionDeps["ask"]>[0][] = [];
  const deps = (focusInput: () => void): SessionDeps => ({
    bridge: { ...pointBridge, status: () => pointBridge.status<PointStatus>(), capture: () => pointBridge.capture<PointCapture>() },
    settings: async () => ({}),
    route: async () => ({ kind: "own_key" }),
    ask: (q) => asked.push(q),
    dictate: async () => ({ stop: async () => {} }),
    speechErrorText: (c) => c,
    voice: { canSpeak: false, stop: () => {}, stream: () => ({ push: () => {}, end: () => {}, done: new Promise(() => {}) }) },
    now: () => Date.now(),
    random: () => Math.random(),
    focusInput,
  });
  render(<PointSurface deps={deps} />);
  return { fake, asked };
}

describe("the point card", () => {
  it("opens for typing after a silent hold, asks, and shows the answer with its offer", async () => {
    const { fake, asked } = page();
    await act(async () => fake.emit("point://hold-start", { x: 10, y: 10, action: "ask" }));
    await vi.waitFor(() => expect(document.querySelector("[data-phase=listening]")).toBeTruthy(), { timeout: 5000 });
    expect(screen.getByText("Circle what you want explained, or ask about what you're pointing at.")).toBeTruthy();
    act(() => fake.emit("point://hover", "Osmosis"));
    expect(screen.getByText("Looking at “Osmosis”")).toBeTruthy();
    act(() => fake.emit("point://hold-end", null));
    await screen.findByRole("heading", { name: "Ask about this" }, { timeout: 5000 });
    const field = screen.getByRole("textbox", { name: "Ask about this" });
    act(() => fireEvent.change(field, { target: { value: "what is it" } }));
    act(() => fireEvent.click(screen.getByRole("button", { name: "Ask" })));
    await vi.waitFor(() => expect(asked).toHaveLength(1), { timeout: 5000 });
    expect(screen.getByText("Thinking it through")).toBeTruthy();
    const id = asked[0]!.point.id;
    act(() =>
      fake.emit("wemi://chat", {
        messages: [
          { role: "user", pointId: id, text: "what is it" },
          { role: "ai", raw: "@mark underline t1\nWater moves across a membrane.\nWant an example?", text: "", streaming: false },
        ],
      }),
    );
    await screen.findByRole("button", { name: "Yes" }, { timeout: 8000 });
    expect(screen.getByRole("heading", { name: "Osmosis" })).toBeTruthy();
    expect(screen.getByText("Water moves across a membrane.")).toBeTruthy();
    expect(screen.getByText("Want an example?")).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole("button", { name: "Yes" })));
    await vi.waitFor(() => expect(asked.at(-1)?.text).toBe("Yes, please."), { timeout: 5000 });
    act(() => fireEvent.click(screen.getByRole("button", { name: "Close" })));
    expect(fake.calls.at(-1)?.cmd).toBe("point_end");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  }, 15000);
});

// The card as the program wires it: its settings come from the settings store and the route from
// `ai_route`, both through the bridge; only the hub, dictation and the voice are stand-ins.
describe("the point card's settings and route", () => {
  const REFUSED = (cmd: string) => () => {
    throw `${cmd} not allowed on window "wemi-point"`;
  };
  const recap = { id: "recap", name: "Recap", keys: "", prompt: "Sum this up.", speak: "always" as const };
  const cases: {
    what: string;
    stored?: Record<string, string>;
    storeRefused?: boolean;
    route: { kind: string } | "refused";
    action?: string;
    question: string;
    images: string[];
    voice: boolean;
    status: string;
  }[] = [
    { what: "nothing stored, own key", route: { kind: "own_key" }, question: "what is it", images: ["IMG", "CLOSE"], voice: false, status: "Listening" },
    { what: "always speak, hosted allowance", stored: { wemiPointSpeak: "always" }, route: { kind: "trial" }, question: "what is it", images: ["IMG"], voice: true, status: "Listening" },
    { what: "never speak, no route", stored: { wemiPointSpeak: "never" }, route: "refused", question: "what is it", images: ["IMG", "CLOSE"], voice: false, status: "Listening" },
    { what: "an unreadable store reads as no settings", stored: { wemiPointSpeak: "always" }, storeRefused: true, route: { kind: "trial" }, question: "what is it", images: ["IMG"], voice: false, status: "Listening" },
    {
      what: "a stored action with its own speak choice",
      stored: { wemiPointSpeak: "never", wemiPointActions: writeActions([DEFAULT_ACTIONS[0]!, recap]) },
      route: { kind: "own_key" },
      action: "recap",
      question: "Sum this up.",
      images: ["IMG", "CLOSE"],
      voice: true,
      status: "Recap",
    },
  ];

  it.each(cases)("$what", async (c) => {
    const fake = installFakeBridge();
    window.__TUVORA_IPC__ = fake;
    answerStoresFromMemory(fake, new Map([["settings.json", new Map(Object.entries(c.stored ?? {}))]]));
    if (c.storeRefused) fake.on("plugin:store|get", REFUSED("plugin:store|get"));
    fake.on("settings_defaults", () => ({ wemiPointSpeak: "auto", wemiPointTalkBack: "on", wemiPointActions: "", wemiPointChord: "cmd-opt" }));
    fake.on("ai_route", c.route === "refused" ? REFUSED("ai_route") : () => c.route);
    fake.on("point_status", () => ({ enabled: true, screen: true, chord: "opt+cmd" }));
    fake.on("point_capture", () => ({ ...CAPTURE, closeUp: "CLOSE" }));
    for (const cmd of ["point_marks", "point_clear", "point_face", "point_face_near", "point_end", "point_card", "point_caption", "point_trace"]) fake.on(cmd, () => null);
    const asked: Parameters<SessionDeps["ask"]>[0][] = [];
    const deps = (focusInput: () => void): SessionDeps => ({
      ...liveDeps(focusInput),
      ask: (q) => asked.push(q),
      dictate: async () => ({ stop: async () => {} }),
      voice: { canSpeak: true, stop: () => {}, stream: () => ({ push: () => {}, end: () => {}, done: new Promise(() => {}) }) },
    });
    render(<PointSurface deps={deps} />);

    await act(async () => fake.emit("point://hold-start", { x: 10, y: 10, action: c.action ?? "ask" }));
    await vi.waitFor(() => expect(document.querySelector("[data-phase=listening]")).toBeTruthy(), { timeout: 5000 });
    const captions = fake.calls.filter((x) => x.cmd === "point_caption").map((x) => (x.args as { text: string | null }).text);
    expect(captions).toContain(c.status);
    act(() => fake.emit("point://hold-end", null));
    if (!c.action) {
      await vi.waitFor(() => expect(document.querySelector("[data-phase=typing]")).toBeTruthy(), { timeout: 5000 });
      act(() => fireEvent.change(screen.getByRole("textbox", { name: "Ask about this" }), { target: { value: c.question } }));
      act(() => fireEvent.click(screen.getByRole("button", { name: "Ask" })));
    }
    await vi.waitFor(() => expect(asked).toHaveLength(1), { timeout: 5000 });
    expect(asked[0]!.text).toBe(c.question);
    expect(asked[0]!.images).toEqual(c.images.map((i) => `data:image/jpeg;base64,${i}`));
    expect(asked[0]!.point.context).toContain(c.images.length > 1 ? "Image 2 is a close-up" : "There is no close-up");
    const sent = fake.calls.map((x) => (x.cmd === "point_trace" ? String((x.args as { line: string }).line) : "")).find((l) => l.startsWith("sent "));
    expect(sent).toMatch(new RegExp(` action=${c.action ?? "ask"} typed=true voice=${c.voice} images=${c.images.length} `));
  }, 15000);
});
