import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, pointBridge, restoreBridge, type FakeBridge } from "../shell";
import type { SessionDeps } from "./session";
import { PointSurface } from "./surface";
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
