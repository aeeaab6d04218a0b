import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, useLocation } from "react-router";
import { AppDataProvider, FrameSlotsProvider, sampleAppData, type CompanionAssistant, type CompanionAssistantView, type CompanionAskOptions, type CompanionAskResult } from "../frame";
import { putBlock, unitBlocks } from "../courses";
import { ReferencesDesk } from "../references";
import { answerStoresFromMemory } from "../shell/testing";
import { CompanionBridge, FILE_NOT_ATTACHED, NO_ASSISTANT_YET, POINT_NOT_TAKEN } from "./CompanionBridge";
import { companionPage } from "./testing";

const TEST_NOW = new Date(2026, 2, 9, 10, 0);
let page: ReturnType<typeof companionPage> | null = null;

function Location() {
  const { pathname } = useLocation();
  return <output aria-label="location">{pathname}</output>;
}
afterEach(() => {
  page?.done();
  page = null;
  vi.useRealTimers();
});

// An assistant the way the assistant's owner lends it: a view that changes, and the asks it was given.
function fakeAssistant(answer: (text: string, o: CompanionAskOptions) => CompanionAskResult = () => "asked") {
  let view: CompanionAssistantView = { lines: [], earlier: false, busy: false, pending: null, live: true, incognito: false, conversationId: "c1" };
  let refusal: string | null = null;
  const listeners = new Set<() => void>();
  const asks: { text: string; options: CompanionAskOptions }[] = [];
  const calls: string[] = [];
  const lend: CompanionAssistant = {
    subscribe: (l) => (listeners.add(l), () => listeners.delete(l)),
    view: () => view,
    refusal: () => refusal,
    ask: async (text, options) => {
      asks.push({ text, options });
      return answer(text, options);
    },
    stop: () => calls.push("stop"),
    newChat: async () => void calls.push("new"),
    acceptProposal: (id) => calls.push(`accept ${id}`),
    dismissProposal: (id) => calls.push(`dismiss ${id}`),
  };
  const refuse = (reason: string) => {
    refusal = reason;
  };
  const set = (patch: Partial<CompanionAssistantView>) => {
    view = { ...view, ...patch };
    act(() => listeners.forEach((l) => l()));
  };
  return { lend, set, refuse, asks, calls };
}

function hub(assistant?: CompanionAssistant, { route = "/today", desk = false }: { route?: string; desk?: boolean } = {}) {
  page = companionPage();
  const sent = page.sent;
  const files = answerStoresFromMemory(page.fake);
  page.fake.on("settings_defaults", () => ({ wemiHome: "", wemiLook: "", wemiAccent: "" }));
  for (const cmd of ["wemi_notch_publish", "wemi_apply_home", "wemi_notch_drop_forget", "wemi_notify"]) page.fake.on(cmd, () => null);
  page.fake.on("wemi_notch_status", () => ({ home: "orb", placement: "orb", notch: false, offer: false, docked: false }));
  page.fake.on("wemi_notify_seed", () => true);
  page.fake.on("wemi_notch_drop_take", (args) => {
    const token = (args as { token: string }).token;
    if (token === "gone") throw new Error("That file is no longer held");
    return new TextEncoder().encode(`bytes of ${token}`).buffer;
  });
  render(
    <AppDataProvider data={sampleAppData(TEST_NOW)}>
      <MemoryRouter initialEntries={[route]}>
        <FrameSlotsProvider value={assistant ? { companionAssistant: assistant } : {}}>
          <CompanionBridge />
          {desk && <ReferencesDesk />}
        </FrameSlotsProvider>
        <Location />
      </MemoryRouter>
    </AppDataProvider>,
  );
  const setting = (key: string) => [...files.values()].find((f) => f.has(key))?.get(key);
  return { fake: page.fake, sent, setting };
}

const last = (sent: { event: string; payload: unknown }[], event: string) => sent.filter((s) => s.event === event).at(-1)?.payload;

describe("CompanionBridge", () => {
  it("publishes next up and the notch content, and answers a window's request again", async () => {
    vi.useFakeTimers({ now: TEST_NOW, toFake: ["Date"] });
    const { fake, sent } = hub();
    await vi.waitFor(() => expect(last(sent, "wemi://next-up")).toBeTruthy());
    const next = last(sent, "wemi://next-up") as { loading: boolean; due: unknown[]; next: unknown };
    expect(next.loading).toBe(false);
    expect(next.due.length).toBeGreaterThan(0);
    expect(next.due.length).toBeLessThanOrEqual(6);
    expect(next.next).not.toBeNull();
    await vi.waitFor(() => expect(fake.calls.some((c) => c.cmd === "wemi_notch_publish")).toBe(true));
    const before = sent.filter((s) => s.event === "wemi://next-up").length;
    act(() => fake.emit("wemi://ask-next-up", null));
    expect(sent.filter((s) => s.event === "wemi://next-up").length).toBe(before + 1);
    expect(last(sent, "wemi://chat")).toMatchObject({ messages: [], live: false });
  });

  it("gives the notch card the unit Wemi works on, and none without one", async () => {
    const published = (fake: { calls: { cmd: string; args: unknown }[] }) =>
      fake.calls.filter((c) => c.cmd === "wemi_notch_publish").at(-1)?.args as { content: { unit: string | null; unitLabel?: string | null } } | undefined;
    const onPage = hub(undefined, { route: "/study/COMP1511", desk: true });
    await vi.waitFor(() => expect(published(onPage.fake)?.content.unit).toBe("COMP1511"));
    cleanup();
    page?.done();
    const nowhere = hub(undefined, { route: "/today", desk: true });
    await vi.waitFor(() => expect(published(nowhere.fake)).toBeTruthy());
    expect(published(nowhere.fake)?.content.unit).toBeNull();
  });

  it("puts today's study blocks and breaks on the notch card, and applies the card's check-ins to the store", async () => {
    vi.useFakeTimers({ now: TEST_NOW, toFake: ["Date"] });
    localStorage.clear();
    putBlock("COMP1511", { id: "own:b1", date: "2026-03-09", start: "10:30", end: "11:30", title: "Revise loops", goal: "Two past papers", why: "", week: 3, kind: "review", source: "own" });
    localStorage.setItem("tuvora-study-breaks", JSON.stringify([{ id: "break:1", date: "2026-03-09", start: "12:00", end: "12:30", label: "Lunch" }]));
    type Slot = { id?: string; title: string; unit: string | null; goal?: string; started?: number | null; answered?: boolean };
    const published = (fake: { calls: { cmd: string; args: unknown }[] }) =>
      (fake.calls.filter((c) => c.cmd === "wemi_notch_publish").at(-1)?.args as { content: { blocks: Slot[]; breaks: Slot[] } } | undefined)?.content;
    const { fake } = hub();
    await vi.waitFor(() => expect(published(fake)?.blocks).toHaveLength(1));
    expect(published(fake)!.blocks[0]).toMatchObject({ id: "own:b1", title: "Revise loops", unit: "COMP1511", goal: "Two past papers", started: null, answered: false });
    expect(published(fake)!.breaks.map((b) => b.title)).toEqual(["Lunch"]);

    // An unknown action or block changes nothing; "start" and "done" are kept with the block.
    act(() => fake.emit("wemi://intent", { kind: "block", id: "own:b1", action: "explode" }));
    act(() => fake.emit("wemi://intent", { kind: "block", id: "own:nope", action: "start" }));
    expect(unitBlocks("COMP1511")[0]!.startedAt).toBeUndefined();
    act(() => fake.emit("wemi://intent", { kind: "block", id: "own:b1", action: "start" }));
    const started = Date.parse(unitBlocks("COMP1511")[0]!.startedAt ?? "");
    expect(Math.abs(started - TEST_NOW.getTime())).toBeLessThan(60_000);
    await vi.waitFor(() => expect(published(fake)!.blocks[0]!.started).toBe(started));
    act(() => fake.emit("wemi://intent", { kind: "block", id: "own:b1", action: "done" }));
    expect(unitBlocks("COMP1511")[0]!.outcome).toBe("done");
    await vi.waitFor(() => expect(published(fake)!.blocks[0]!.answered).toBe(true));
  });

  it("follows in-app open intents only, and stores a home before applying it", async () => {
    const { fake, setting } = hub();
    act(() => fake.emit("wemi://intent", { kind: "open", to: "//evil.example/x" }));
    act(() => fake.emit("wemi://intent", { kind: "open", to: "https://example.com" }));
    expect(screen.getByLabelText("location").textContent).toBe("/today");
    act(() => fake.emit("wemi://intent", { kind: "open", to: "/planner/../planner" }));
    expect(screen.getByLabelText("location").textContent).toBe("/planner");
    act(() => fake.emit("wemi://intent", { kind: "home", home: "pill" }));
    act(() => fake.emit("wemi://intent", { kind: "home", home: "menubar" }));
    await vi.waitFor(() => expect(fake.calls.some((c) => c.cmd === "wemi_apply_home")).toBe(true));
    expect(setting("wemiHome")).toBe("menubar");
  });

  it("lets go of held files and says the assistant is not here yet when asked a question", async () => {
    const { fake, sent } = hub();
    act(() => fake.emit("wemi://question", { text: "What's due?", files: [{ token: "t1", name: "a.pdf" }] }));
    await vi.waitFor(() => expect(fake.calls.some((c) => c.cmd === "wemi_notch_drop_forget")).toBe(true));
    expect(fake.calls.find((c) => c.cmd === "wemi_notch_drop_forget")?.args).toEqual({ token: "t1" });
    expect(last(sent, "wemi://said")).toEqual({ text: NO_ASSISTANT_YET, bad: true });
  });

  it("publishes the assistant's chat and asks its questions, with held files taken and attached", async () => {
    const a = fakeAssistant();
    const { fake, sent } = hub(a.lend);
    a.set({ lines: [{ role: "ai", text: "Hello", streaming: true }], earlier: true, busy: true, pending: { state: "searching", label: "Looking…" } });
    expect(last(sent, "wemi://chat")).toEqual({
      messages: [{ role: "ai", text: "Hello", streaming: true }],
      pending: { orb: "searching", label: "Looking…" },
      live: true,
      incognito: false,
      earlier: true,
    });
    a.set({ busy: false, pending: null });
    act(() => fake.emit("wemi://question", { text: "  ", images: [] }));
    act(() => fake.emit("wemi://question", { text: " What's due? ", deep: true }));
    act(() => fake.emit("wemi://question", { text: "Read this", files: [{ token: "t1", name: "a.pdf" }] }));
    await vi.waitFor(() => expect(a.asks).toHaveLength(2));
    expect(a.asks[0]).toMatchObject({ text: "What's due?", options: { deep: true, voice: false } });
    expect(a.asks[1]!.options.files?.map((f) => [f.name, new TextDecoder().decode(f.bytes)])).toEqual([["a.pdf", "bytes of t1"]]);
    act(() => fake.emit("wemi://proposal-answer", { id: "p1", answer: "accept" }));
    act(() => fake.emit("wemi://intent", { kind: "stop" }));
    expect(a.calls).toEqual(["accept p1", "stop"]);
  });

  it("says why a question can't go ahead and lets go of held files", async () => {
    const cases: { name: string; refusal?: string; answer?: CompanionAskResult; q: object; said: string; forgets: boolean }[] = [
      { name: "AI off for the scope", refusal: "AI is off for COMP2017.", q: { text: "Hi", files: [{ token: "t1", name: "a" }] }, said: "AI is off for COMP2017.", forgets: true },
      { name: "a file no longer held", q: { text: "Hi", files: [{ token: "gone", name: "a" }] }, said: "That file is no longer held", forgets: true },
      { name: "a file the chat refuses", answer: { attachError: "" }, q: { text: "Hi", files: [{ token: "t2", name: "a" }] }, said: FILE_NOT_ATTACHED, forgets: true },
      { name: "an ask refused with files", answer: "refused", q: { text: "Hi", files: [{ token: "t3", name: "a" }] }, said: "Not sent. Nothing left this computer.", forgets: false },
      { name: "a point question refused", answer: "refused", q: { text: "Explain this.", point: { id: "p9", context: "screen" } }, said: POINT_NOT_TAKEN, forgets: false },
    ];
    for (const c of cases) {
      const a = fakeAssistant(() => c.answer ?? "asked");
      const { fake, sent } = hub(a.lend);
      if (c.refusal) a.refuse(c.refusal);
      act(() => fake.emit("wemi://question", c.q));
      await vi.waitFor(() => expect(last(sent, "wemi://said"), c.name).toEqual({ text: c.said, bad: true }));
      expect(fake.calls.some((call) => call.cmd === "wemi_notch_drop_forget"), c.name).toBe(c.forgets);
      page?.done();
      page = null;
    }
  });

  it("stops the answer for a point question and asks the newest one once Wemi is idle", async () => {
    const a = fakeAssistant();
    const { fake } = hub(a.lend);
    a.set({ busy: true });
    act(() => fake.emit("wemi://question", { text: "First", point: { id: "p1", context: "c" } }));
    act(() => fake.emit("wemi://question", { text: "Second", point: { id: "p2", context: "c" } }));
    expect(a.calls).toEqual(["stop", "stop"]);
    expect(a.asks).toHaveLength(0);
    a.set({ busy: false });
    await vi.waitFor(() => expect(a.asks.map((q) => [q.text, q.options.point?.id])).toEqual([["Second", "p2"]]));
  });
});
