import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, useLocation } from "react-router";
import { AppDataProvider, sampleAppData } from "../frame";
import { answerStoresFromMemory } from "../shell/testing";
import { CompanionBridge, NO_ASSISTANT_YET } from "./CompanionBridge";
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

function hub() {
  page = companionPage();
  const sent = page.sent;
  const files = answerStoresFromMemory(page.fake);
  page.fake.on("settings_defaults", () => ({ wemiHome: "", wemiLook: "", wemiAccent: "" }));
  for (const cmd of ["wemi_notch_publish", "wemi_apply_home", "wemi_notch_drop_forget", "wemi_notify"]) page.fake.on(cmd, () => null);
  page.fake.on("wemi_notch_status", () => ({ home: "orb", placement: "orb", notch: false, offer: false, docked: false }));
  page.fake.on("wemi_notify_seed", () => true);
  render(
    <AppDataProvider data={sampleAppData(TEST_NOW)}>
      <MemoryRouter initialEntries={["/today"]}>
        <CompanionBridge />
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
});
