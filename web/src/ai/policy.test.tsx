import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ReactNode } from "react";
import { AppDataProvider, emptyAppData, installCourseServices, useApp, type AppData } from "../frame";
import { AiByUnitCard, AiRuleBadge, NoAiModeCard } from "./PolicyCards";
import {
  aiBlockReason,
  currentAiPolicy,
  mayUseAi,
  normalizeAiRule,
  POLICY_KEY,
  resetAiPolicyCache,
  setAssessmentAiRule,
  setNoAi,
  setUnitAi,
  subscribeAiPolicy,
} from "./policy";

const store = (v: unknown) => localStorage.setItem(POLICY_KEY, JSON.stringify(v));
let undo: () => void = () => {};
const atUniversity = (aiAcknowledgement: boolean) => {
  undo = installCourseServices({ university: () => ({ id: "u", short: "U", name: "U", aiAcknowledgement }) });
};

beforeEach(() => {
  localStorage.clear();
  resetAiPolicyCache();
});
afterEach(() => {
  undo();
  undo = () => {};
});

describe("reading the policy", () => {
  it("keeps one code of many spellings and drops what is not a rule", () => {
    atUniversity(false);
    store({ v: 1, noAi: "yes", unitsOff: [" abc1234", "ABC1234", 5, ""], rules: { a: { rule: "maybe" }, b: { rule: "ok", source: "outline", at: 3 }, "": { rule: "no" } } });
    expect(currentAiPolicy()).toEqual({ noAi: false, unitsOff: ["ABC1234"], rules: { b: { rule: "allowed", source: "outline", at: "" } } });
  });

  it.each([
    ["not JSON", "{oops"],
    ["a list", "[1]"],
  ])("%s reads as the default", (_, text) => {
    localStorage.setItem(POLICY_KEY, text);
    expect(currentAiPolicy()).toEqual({ noAi: false, unitsOff: [], rules: {} });
  });

  it.each([
    [false, "ok", "allowed"],
    [true, "ok", "allowed-acknowledge"],
    [true, "no", "not-allowed"],
    [true, "na", "unknown"],
    [true, "limited", "limited"],
    [true, 3, "unknown"],
  ])("at a university asking for acknowledgement %s, %j reads %s", (ack, value, rule) => {
    atUniversity(ack);
    expect(normalizeAiRule(value)).toBe(rule);
  });
});

describe("deciding", () => {
  it.each([
    [{ noAi: true, unitsOff: ["COMP1000"] }, { unit: "comp1000 " }, "no-ai-mode"],
    [{ unitsOff: ["COMP1000"] }, { unit: "comp1000", rule: "not-allowed" }, "unit-off"],
    [{ rules: { x: { rule: "no" } } }, { unit: "MATH1000", assessmentId: "x" }, "not-allowed"],
    [{ rules: { x: { rule: "limited" } } }, { assessmentId: "x" }, null],
    [{}, { unit: "MATH1000", rule: "not-allowed" }, "not-allowed"],
  ] as const)("%j and %j give %s", (stored, context, reason) => {
    store(stored);
    expect(aiBlockReason(context)).toBe(reason);
  });

  it("mayUseAi looks at the unit and the stored rule only", async () => {
    store({ unitsOff: ["ABC1234"], rules: { y: { rule: "not-allowed" } } });
    expect(await mayUseAi({ unit: "abc1234" })).toBe(false);
    expect(await mayUseAi({ unit: "XYZ", assessmentId: "y" })).toBe(false);
    expect(await mayUseAi({ unit: "XYZ", assessmentId: "z" })).toBe(true);
  });

  it("an outline never overwrites the student's rule; unknown without a rule writes nothing", () => {
    expect(setAssessmentAiRule("", "allowed")).toBe(false);
    expect(setAssessmentAiRule("a", "unknown")).toBe(true);
    expect(localStorage.getItem(POLICY_KEY)).toBeNull();
    expect(setAssessmentAiRule("a", "limited")).toBe(true);
    expect(setAssessmentAiRule("a", "allowed", "outline")).toBe(false);
    expect(currentAiPolicy().rules.a).toMatchObject({ rule: "limited", source: "student" });
    expect(setAssessmentAiRule("a", "unknown")).toBe(true);
    expect(currentAiPolicy().rules.a).toBeUndefined();
    expect(JSON.parse(localStorage.getItem(POLICY_KEY)!)).toMatchObject({ v: 1, rules: {} });
  });

  it("follows another window's change through the storage event", () => {
    let calls = 0;
    const stop = subscribeAiPolicy(() => calls++);
    expect(currentAiPolicy().noAi).toBe(false);
    store({ noAi: true });
    window.dispatchEvent(new StorageEvent("storage", { key: POLICY_KEY }));
    expect(currentAiPolicy().noAi).toBe(true);
    expect(calls).toBe(1);
    stop();
  });

  it("units are kept sorted and a no-change write is skipped", () => {
    setUnitAi(" zed1 ", false);
    setUnitAi("abc1", false);
    setUnitAi("", false);
    expect(currentAiPolicy().unitsOff).toEqual(["ABC1", "ZED1"]);
    setUnitAi("ABC1", true);
    expect(currentAiPolicy().unitsOff).toEqual(["ZED1"]);
  });
});

const data: AppData = {
  ...emptyAppData(new Date(2026, 2, 9, 10)),
  units: [
    { code: "COMP1511", name: "Programming" },
    { code: "PSYC1001", name: "Psychology" },
  ],
};
const FrameHarness = ({ children }: { children: ReactNode }) => <AppDataProvider data={data}>{children}</AppDataProvider>;

function ToastProbe() {
  const { toastMessage, toastUndo } = useApp();
  return toastMessage ? <p>{toastMessage}{toastUndo && <button onClick={toastUndo}>Undo</button>}</p> : null;
}

describe("cards", () => {
  it("No-AI mode switches with an undo in the toast", () => {
    render(
      <FrameHarness>
        <NoAiModeCard />
        <ToastProbe />
      </FrameHarness>,
    );
    fireEvent.click(screen.getByRole("button", { name: "On" }));
    expect(currentAiPolicy().noAi).toBe(true);
    expect(screen.getByText("No-AI mode on. Every AI button is hidden.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(currentAiPolicy().noAi).toBe(false);
  });

  it("AI by unit counts the units off and dims under No-AI mode", () => {
    setUnitAi("COMP1511", false);
    render(
      <FrameHarness>
        <AiByUnitCard />
      </FrameHarness>,
    );
    expect(screen.getByText("1 of 2 off")).toBeTruthy();
    act(() => setNoAi(true));
    expect(screen.getByRole("group", { name: "AI for each unit" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByText("No-AI mode is on, so AI is off everywhere. These take effect when it is off.")).toBeTruthy();
  });

  it.each([
    [{ outline: "no" }, "No AI"],
    [{ outline: "limited" }, "Limited AI"],
    [{ outline: "whatever" }, "Check outline"],
  ])("badge of %j reads %s", (props, text) => {
    render(<AiRuleBadge {...props} />);
    expect(screen.getByText(text)).toBeTruthy();
  });
});
