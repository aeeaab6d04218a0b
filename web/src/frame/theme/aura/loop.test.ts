import { describe, expect, it } from "vitest";
import { AuraLoop, pauseAfter, type FrameHost } from "./loop";

// A host on a virtual clock: timers run when due and animation frames come every 16 ms, only as
// the test advances time.
function virtualHost() {
  let now = 0;
  let nextId = 1;
  const queue = new Map<number, { at: number; fn: () => void }>();
  const host: FrameHost = {
    now: () => now,
    setTimeout: (fn, ms) => {
      const id = nextId++;
      queue.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimeout: (id) => void queue.delete(id as number),
    requestFrame: (fn) => {
      const id = nextId++;
      queue.set(id, { at: (Math.floor(now / 16) + 1) * 16, fn });
      return id;
    },
    cancelFrame: (id) => void queue.delete(id as number),
  };
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      const due = [...queue.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      now = Math.max(now, due[1].at);
      queue.delete(due[0]);
      due[1].fn();
    }
    now = end;
  };
  return { host, advance, pending: () => queue.size };
}

const ALL = { motion: true, visible: true, inView: true, alive: true };

describe("aura loop", () => {
  it("draws about 30 frames a second from a clock that starts at 24 s", () => {
    const { host, advance } = virtualHost();
    const times: number[] = [];
    const loop = new AuraLoop((t) => times.push(t), host);
    loop.update(ALL);
    advance(1000);
    expect(times.length).toBeGreaterThanOrEqual(28);
    expect(times.length).toBeLessThanOrEqual(33);
    expect(times[0]).toBeGreaterThan(24);
    expect(times.at(-1)! - 24).toBeCloseTo(1, 1);
  });

  it.each([
    ["the document is hidden", { ...ALL, visible: false }],
    ["the aura is out of view", { ...ALL, inView: false }],
    ["motion is reduced", { ...ALL, motion: false }],
    ["the context is lost", { ...ALL, alive: false }],
  ])("idles while %s and resumes where it stopped", (_name, conditions) => {
    const { host, advance, pending } = virtualHost();
    let draws = 0;
    const loop = new AuraLoop(() => draws++, host);
    loop.update(ALL);
    advance(500);
    const before = draws;
    const clock = loop.time;
    loop.update(conditions);
    advance(60_000);
    expect(draws).toBe(before);
    expect(pending()).toBe(0);
    loop.update(ALL);
    advance(100);
    expect(draws).toBeGreaterThan(before);
    // A long pause does not jump the picture: one step is at most 0.1 s.
    expect(loop.time - clock).toBeLessThan(0.25);
  });

  it("a stalled frame advances the clock by at most 0.1 s", () => {
    const { host, advance } = virtualHost();
    const times: number[] = [];
    const loop = new AuraLoop((t) => times.push(t), host);
    loop.start();
    advance(16);
    const clock = host.now;
    host.now = () => clock() + 5000;
    advance(40);
    host.now = clock;
    const steps = times.slice(1).map((t, i) => t - times[i]);
    expect(Math.max(...steps)).toBeLessThanOrEqual(0.1 + 1e-9);
  });

  it.each([
    [0, 21.3],
    [5, 16.3],
    [30, 0],
  ])("after a frame of %i ms it pauses %f ms", (cost, pause) => {
    expect(pauseAfter(cost)).toBeCloseTo(pause, 6);
  });
});
