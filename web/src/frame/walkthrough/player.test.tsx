import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Walkthrough } from "./Walkthrough";
import { mountDeclaredWalkthroughs, mountWalkthrough } from "./player";

function host(attrs: Record<string, string> = {}): HTMLElement {
  const node = document.createElement("div");
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  document.body.append(node);
  return node;
}

function reduceMotion(on: boolean) {
  const listeners = new Set<(e: { matches: boolean }) => void>();
  const list = {
    matches: on,
    addEventListener: (_: string, fn: (e: { matches: boolean }) => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: (e: { matches: boolean }) => void) => listeners.delete(fn),
  };
  vi.stubGlobal("matchMedia", () => list);
  return (matches: boolean) => {
    list.matches = matches;
    for (const fn of listeners) fn({ matches });
  };
}

const caption = (root: HTMLElement) => root.querySelector(".wt-caption")!.textContent;
const counter = (root: HTMLElement) => root.querySelector(".wt-count")!.textContent;

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

describe("walkthrough player", () => {
  it("labels itself from the flow and plays the Canvas token flow for an unknown id", () => {
    const root = host();
    mountWalkthrough(root, "no-such-flow");
    expect(root.dataset.flow).toBe("canvas-token");
    expect(root.getAttribute("role")).toBe("group");
    expect(root.getAttribute("aria-label")).toBe(
      "How to make a Canvas access token and connect it to Tuvora. A 34 second walkthrough with captions.",
    );
    expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();
    expect(screen.getAllByRole("button", { name: /^Step \d+ of 10: / })).toHaveLength(10);
    expect(caption(root)).toBe("In Canvas, choose Account at the top left.");
  });

  it.each([
    [-5, 0, "Step 1 of 9", "Sign in to the Claude Console at console.anthropic.com."],
    [12, 12, "Step 4 of 9", "Name it Tuvora."],
    [400, 31, "Step 9 of 9", "Tip: in Billing, set a monthly spend limit."],
  ])("seeking to %s shows time %s, paused", (to, shown, count, text) => {
    const root = host();
    const player = mountWalkthrough(root, "claude-key");
    player.seek(to);
    expect(player.time).toBe(shown);
    expect(player.playing).toBe(false);
    expect(counter(root)).toBe(count);
    expect(caption(root)).toBe(text);
  });

  it("types into a named part and puts the initial text back before the typing starts", () => {
    const root = host();
    const player = mountWalkthrough(root, "canvas-token", { host: "canvas.unsw.edu.au" });
    const addr = root.querySelector('[data-k="addr"]')!;
    expect(addr.textContent).toBe("canvas.unsw.edu.au");
    player.seek(12.2);
    expect(root.querySelector('[data-k="purpose"]')!.textContent).toBe("Tuv");
    expect(addr.textContent).toBe("canvas.unsw.edu.au/profile/settings");
    player.seek(1);
    expect(addr.textContent).toBe("canvas.unsw.edu.au");
    expect(root.querySelector('[data-k="purpose"]')!.textContent).toBe("");
  });

  it("toggles part classes by their flags", () => {
    const root = host();
    const player = mountWalkthrough(root, "timetable-ics");
    const tv = root.querySelector('[data-k="tv"]')!;
    expect(tv.classList.contains("wt-on")).toBe(false);
    player.seek(12);
    expect(tv.classList.contains("wt-on")).toBe(true);
  });

  it("steps with the dots' arrow keys and keeps only the current dot in the tab order", () => {
    const root = host();
    mountWalkthrough(root, "notes-folder");
    const dots = screen.getAllByRole("button", { name: /^Step \d of 6: / });
    expect(dots.map((d) => d.tabIndex)).toEqual([0, -1, -1, -1, -1, -1]);
    act(() => {
      dots[0]!.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
    });
    expect(counter(root)).toBe("Step 6 of 6");
    expect(dots[5]!.tabIndex).toBe(0);
    expect(root.querySelector(".wt-caption")!.getAttribute("aria-live")).toBe("polite");
    expect(root.classList.contains("is-last")).toBe(true);
  });

  it("under reduced motion shows the first chapter's still frame and does not play", () => {
    const change = reduceMotion(true);
    const root = host();
    const player = mountWalkthrough(root, "canvas-token", { autoPlay: true });
    expect(player.time).toBe(2.6);
    expect(caption(root)).toBe("In Canvas, choose Account at the top left.");
    expect(counter(root)).toBe("Step 1 of 10");
    player.play();
    expect(player.playing).toBe(false);
    screen.getByRole("button", { name: "Next step" }).click();
    expect(player.time).toBe(4.2);
    expect(player.playing).toBe(false);
    change(false);
    player.play();
    expect(player.playing).toBe(true);
    change(true);
    expect(player.playing).toBe(false);
    expect(player.time).toBe(4.2);
    player.destroy();
  });

  it("destroying it empties the element and takes back every class and attribute it added", () => {
    const root = host({ class: "card-slot", "data-walkthrough": "claude-key" });
    const player = mountWalkthrough(root, "claude-key");
    player.seek(20);
    expect(root.classList.contains("wt")).toBe(true);
    player.destroy();
    expect(root.childNodes).toHaveLength(0);
    expect(root.className).toBe("card-slot");
    expect([...root.attributes].map((a) => a.name).sort()).toEqual(["class", "data-walkthrough"]);
    const bare = host();
    mountWalkthrough(bare, "notes-folder").destroy();
    expect(bare.attributes).toHaveLength(0);
  });

  it("plays by itself once a third of it is in view, pauses out of view and resumes only if it was playing", () => {
    let report: (ratio: number) => void = () => {};
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(fn: (entries: Array<{ isIntersecting: boolean; intersectionRatio: number }>) => void) {
          report = (ratio) => fn([{ isIntersecting: ratio > 0, intersectionRatio: ratio }]);
        }
        observe() {}
        disconnect() {}
      },
    );
    vi.stubGlobal("requestAnimationFrame", () => 1);
    vi.stubGlobal("cancelAnimationFrame", () => {});
    const player = mountWalkthrough(host(), "timetable-ics", { autoPlay: true });
    expect(player.playing).toBe(false);
    report(0.2);
    expect(player.playing).toBe(false);
    report(0.5);
    expect(player.playing).toBe(true);
    report(0);
    expect(player.playing).toBe(false);
    report(1);
    expect(player.playing).toBe(true);
    player.pause();
    report(0);
    report(1);
    expect(player.playing).toBe(false);
  });

  it("stops on the last frame and says so, or starts over when it loops", () => {
    const frames: Array<(now: number) => void> = [];
    vi.stubGlobal("requestAnimationFrame", (fn: (now: number) => void) => frames.push(fn));
    vi.stubGlobal("cancelAnimationFrame", () => {});
    const run = (loop: boolean) => {
      const done = vi.fn();
      const root = host();
      const player = mountWalkthrough(root, "notes-folder", { loop, onDone: done });
      player.seek(23.95);
      player.play();
      let now = performance.now();
      for (let i = 0; i < 3 && frames.length > 0; i++) frames.shift()!((now += 50));
      frames.length = 0;
      return { player, done, root };
    };
    const once = run(false);
    expect([once.player.time, once.player.playing, once.done.mock.calls.length]).toEqual([24, false, 1]);
    expect(screen.getAllByRole("button", { name: "Replay" })).toHaveLength(1);
    const looping = run(true);
    expect(looping.player.playing).toBe(true);
    expect(looping.player.time).toBeLessThan(1);
    expect(looping.done).not.toHaveBeenCalled();
  });

  it("mounts declared elements once, with their options", () => {
    const a = host({ "data-walkthrough": "timetable-ics", "data-loop": "" });
    const b = host({ "data-walkthrough": "claude-key", "data-wt-mounted": "" });
    mountDeclaredWalkthroughs();
    mountDeclaredWalkthroughs();
    expect(a.dataset.flow).toBe("timetable-ics");
    expect(a.querySelectorAll(".wt-frame")).toHaveLength(1);
    expect(b.dataset.flow).toBeUndefined();
  });

  it("as a component, re-mounts when the flow changes and cleans up when it goes", () => {
    const { container, rerender, unmount } = render(<Walkthrough flow="claude-key" />);
    const root = container.firstElementChild as HTMLElement;
    expect(root.dataset.flow).toBe("claude-key");
    rerender(<Walkthrough flow="notes-folder" />);
    expect(root.dataset.flow).toBe("notes-folder");
    expect(root.querySelectorAll(".wt-frame")).toHaveLength(1);
    unmount();
  });
});
