import { act, configure, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { answerStoresFromMemory } from "../shell/testing";
import { DEFAULT_ACTIONS, writeActions, type PointAction } from "./actions";
import { PointSettings } from "./PointSettings";

// Each test renders the whole section several times over; on a busy machine that takes seconds.
configure({ asyncUtilTimeout: 5000 });
const slow = { timeout: 5000 };

let fake: FakeBridge | null = null;
afterEach(() => {
  delete window.__TUVORA_IPC__;
  restoreBridge();
  fake = null;
  vi.useRealTimers();
});

// A desktop page whose settings.json holds `stored`; `record` answers point_record. The log lists the
// settings written and the rebinds in the order they happened.
function desktop(stored: Record<string, string> = {}, record: () => unknown = () => "ctrl+shift") {
  fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  const files = answerStoresFromMemory(fake, new Map([["settings.json", new Map(Object.entries(stored))]]));
  fake.on("settings_defaults", () => ({ wemiPoint: "on", wemiPointChord: "cmd-opt", wemiPointActions: "", wemiPointSpeak: "auto", wemiPointTalkBack: "on" }));
  const log: string[] = [];
  fake.on("point_apply", () => {
    log.push("apply");
    return null;
  });
  fake.on("point_record", record);
  const set = fake.calls;
  const setting = (key: string) => files.get("settings.json")?.get(key);
  const writes = () =>
    set.filter((c) => ["plugin:store|set", "plugin:store|delete", "point_apply"].includes(c.cmd)).map((c) => (c.cmd === "point_apply" ? "apply" : `${c.cmd.slice(13)} ${(c.args as { key: string }).key}`));
  return { setting, writes };
}

const row = (id: string) => document.querySelector(`[data-action="${id}"]`) as HTMLElement;
const click = (name: string) => act(() => fireEvent.click(screen.getByRole("button", { name })));

describe("the point-and-ask settings", { timeout: 30_000 }, () => {
  it("shows each action's keys in this platform's names and the ask chord in words", async () => {
    desktop();
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    expect(within(row("ask")).getByText("Alt+Super")).toBeTruthy();
    expect(within(row("explain")).getByText("Ctrl+Alt")).toBeTruthy();
    expect(within(row("quiz")).getByText("No shortcut")).toBeTruthy();
    expect(screen.getByText(/^Hold Alt and Super, point at anything and ask\./)).toBeTruthy();
    expect(screen.getByRole("list", { name: "Shortcuts" }).getAttribute("data-tour")).toBe("point-keys");
    expect(screen.queryByRole("button", { name: "Restore the defaults" })).toBeNull();
  });

  it("a stored list whose second action repeats the first's keys shows it without a shortcut", async () => {
    desktop({ wemiPointActions: writeActions([{ ...DEFAULT_ACTIONS[0]! }, { ...DEFAULT_ACTIONS[1]!, keys: "opt+cmd" }]) });
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    expect(within(row("explain")).getByText("No shortcut")).toBeTruthy();
  });

  it("switched off, it says so, hides the shortcuts, stores off and rebinds", async () => {
    const { setting, writes } = desktop();
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    act(() => fireEvent.click(within(screen.getByRole("group", { name: "Point and ask" })).getByRole("button", { name: "Off" })));
    expect(screen.getByText("Off. Wemi never looks at your screen.")).toBeTruthy();
    expect(screen.queryByText("Shortcuts")).toBeNull();
    await vi.waitFor(() => expect(writes()).toEqual(["set wemiPoint", "apply"]), slow);
    expect(setting("wemiPoint")).toBe("off");
  });

  it("Talk back and Wemi speaks are stored without a rebind, in the order they were changed", async () => {
    const { setting, writes } = desktop();
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    act(() => fireEvent.click(within(screen.getByRole("group", { name: "Talk back" })).getByRole("button", { name: "Off" })));
    act(() => fireEvent.click(within(screen.getByRole("group", { name: "Wemi speaks" })).getByRole("button", { name: "Never" })));
    click("Edit Define the terms");
    click("Remove Define the terms");
    await vi.waitFor(() => expect(writes()).toEqual(["set wemiPointTalkBack", "set wemiPointSpeak", "set wemiPointActions", "apply"]), slow);
    expect(setting("wemiPointTalkBack")).toBe("off");
    expect(setting("wemiPointSpeak")).toBe("never");
    expect(JSON.parse(setting("wemiPointActions") as string).map((a: PointAction) => a.id)).toEqual(["ask", "explain", "quiz"]);
  });

  it.each([
    ["a chord of one key keeps the old keys", "explain", () => "shift", "Use at least two keys, so one finger can't start it by accident.", "Ctrl+Alt"],
    ["a chord another action holds names it", "quiz", () => "opt+cmd", "Ask already uses these keys.", "No shortcut"],
    ["no engine to record with", "quiz", () => Promise.reject("Point and ask is not running"), "Recording a shortcut needs the Tuvora app.", "No shortcut"],
    ["an ordinary key", "quiz", () => Promise.reject("Use only Ctrl, Alt, Shift, Super or a mouse button."), "Use only Ctrl, Alt, Shift, Super or a mouse button.", "No shortcut"],
    ["an empty answer", "quiz", () => "", "Recording a shortcut needs the Tuvora app.", "No shortcut"],
  ])("recording: %s", async (_, id, answer, problem, keys) => {
    const { writes } = desktop({}, answer);
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    const name = id === "explain" ? "Explain this" : "Quiz me";
    click(`Record keys for ${name}`);
    expect(await within(row(id)).findByRole("alert")).toHaveProperty("textContent", problem);
    expect(within(row(id)).getByText(keys)).toBeTruthy();
    expect(writes()).toEqual([]);
  });

  it("a cancelled recording shows nothing; a good one is stored and rebound", async () => {
    let answer: () => unknown = () => Promise.reject("cancelled");
    const { setting, writes } = desktop({}, () => answer());
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    click("Record keys for Quiz me");
    await vi.waitFor(() => expect((screen.getByRole("button", { name: "Record keys for Quiz me" }) as HTMLButtonElement).disabled).toBe(false), slow);
    expect(within(row("quiz")).queryByRole("alert")).toBeNull();
    answer = () => "ctrl+shift";
    click("Record keys for Quiz me");
    expect(await within(row("quiz")).findByText("Ctrl+Shift")).toBeTruthy();
    await vi.waitFor(() => expect(writes()).toEqual(["set wemiPointActions", "apply"]), slow);
    expect(JSON.parse(setting("wemiPointActions") as string)[2]).toEqual({ ...DEFAULT_ACTIONS[2], keys: "ctrl+shift" });
  });

  it("Restore the defaults deletes both stored keys and rebinds", async () => {
    const { setting, writes } = desktop({ wemiPointActions: '[{"id":"ask","name":"Ask","keys":"ctrl+shift","prompt":""}]', wemiPointChord: "ctrl-opt" });
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    expect(row("explain")).toBeNull();
    click("Restore the defaults");
    expect(within(row("explain")).getByText("Ctrl+Alt")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Restore the defaults" })).toBeNull();
    await vi.waitFor(() => expect(writes()).toEqual(["delete wemiPointActions", "delete wemiPointChord", "apply"]), slow);
    expect(setting("wemiPointActions")).toBeUndefined();
    expect(setting("wemiPointChord")).toBeUndefined();
  });

  it("adds actions up to eight, the new one open for naming", async () => {
    desktop();
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    for (let i = 0; i < 4; i++) click("Add an action");
    expect(document.querySelectorAll(".point-action")).toHaveLength(8);
    expect(screen.queryByRole("button", { name: "Add an action" })).toBeNull();
    expect(screen.getByText("That is the most actions there can be.")).toBeTruthy();
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Name of New action");
  });

  it("a name of only spaces goes back to the saved name and saves nothing", async () => {
    const { writes } = desktop();
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    click("Edit Quiz me");
    const field = screen.getByRole("textbox", { name: "Name of Quiz me" });
    act(() => fireEvent.change(field, { target: { value: "   " } }));
    act(() => fireEvent.blur(field));
    expect((field as HTMLInputElement).value).toBe("Quiz me");
    act(() => fireEvent.change(field, { target: { value: "  Test   me " } }));
    act(() => fireEvent.blur(field));
    await vi.waitFor(() => expect(writes()).toEqual(["set wemiPointActions", "apply"]), slow);
    expect(screen.getByRole("button", { name: "Done editing Test me" })).toBeTruthy();
  });

  it("a prompt is saved 400 ms after typing stops", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { setting } = desktop();
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    click("Edit Quiz me");
    const field = screen.getByRole("textbox", { name: "What Wemi is asked for Quiz me" });
    act(() => fireEvent.change(field, { target: { value: "Ask me two things." } }));
    act(() => vi.advanceTimersByTime(399));
    expect(setting("wemiPointActions")).toBeUndefined();
    act(() => vi.advanceTimersByTime(1));
    await vi.waitFor(() => expect(JSON.parse((setting("wemiPointActions") as string) ?? "[]")[2]?.prompt).toBe("Ask me two things."), slow);
  });

  it("falls back to the defaults when the settings cannot be read", async () => {
    fake = installFakeBridge();
    window.__TUVORA_IPC__ = fake;
    render(<PointSettings />);
    await screen.findByText("Shortcuts");
    expect(document.querySelectorAll(".point-action")).toHaveLength(4);
  });
});
