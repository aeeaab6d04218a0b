import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { accountFrameServices } from "../../account";
import { forgetAccount } from "../../account/testing";
import { installAi } from "../../ai";
import { emptyAppData, installAccountServices, installCourseServices } from "../data";
import { FrameHarness } from "../data/testing";
import { installFramePieces } from "../layout";
import { feature } from "../routes";
import { desktopPage } from "../settingsScreen/testing";
import { SetupScreen } from "./SetupScreen";
import { forgetSetupStore } from "./store";

// Whole-screen renders are slow in jsdom on a busy machine; a harness limit, not a speed check.
const RENDER_TIMEOUT = 30_000;
const WAIT = { timeout: 10_000 };

const wizard = feature("wizard", [{ path: "/wizard", element: <SetupScreen /> }]);
const today = feature("today", [{ path: "/today", element: <h1>today screen</h1> }]);

function open(path: string) {
  return render(<FrameHarness path={path} features={[wizard, today]} data={emptyAppData(new Date(), true)} />);
}

const UNIVERSITIES = [
  { id: "usyd", short: "Sydney", name: "The University of Sydney", canvasHost: "canvas.sydney.edu.au", timetableSteps: ["Copy the link."] },
  { id: "unsw", short: "UNSW", name: "UNSW Sydney", canvasHost: null, timetableSteps: null },
  { id: "other", short: "your university", name: "Other", canvasHost: null, timetableSteps: null },
];

const stepLine = () => document.querySelector(".setup-top-step")?.textContent;
const location = () => screen.getByLabelText("location").textContent;

describe("setup screen", { timeout: RENDER_TIMEOUT }, () => {
  let undoAi: () => void;
  let undoAccount: () => void;
  beforeAll(() => {
    undoAi = installAi();
    undoAccount = installAccountServices(accountFrameServices);
  });
  afterAll(() => {
    undoAccount();
    undoAi();
  });
  let page: ReturnType<typeof desktopPage>;
  beforeEach(() => {
    forgetSetupStore();
    page = desktopPage();
    forgetAccount();
    page.fake
      .on("secret_exists", () => false)
      .on("ai_route", () => ({ kind: "none", trial: null, provider: null }))
      .on("account_status", () => ({ machine: "m", name: null, email: null, university: null, university_other: null }))
      .on("tutorial_video", () => {
        throw "offline";
      });
  });
  afterEach(() => {
    page.done();
    forgetSetupStore();
  });

  it("opens the AI step for step=key and takes the query off the address", async () => {
    open("/wizard?step=key");
    await waitFor(() => expect(stepLine()).toBe("Setup · Step 5 of 6, AI"), WAIT);
    await waitFor(() => expect(location()).toBe("/wizard"), WAIT);
  });

  it("resumes after the furthest step and offers the earlier ones again", async () => {
    page.stores.preset("onboarding.json", { version: 3, lastStep: "study", skipped: ["canvas"], startedAt: "2026-03-01T00:00:00.000Z" });
    open("/wizard");
    await waitFor(() => expect(stepLine()).toBe("Setup · Step 4 of 6, notes folder"), WAIT);
    const steps = within(screen.getByRole("navigation", { name: "Setup steps" }));
    expect(steps.getAllByRole("button").map((b) => b.getAttribute("aria-label"))).toEqual([
      "Welcome, done, reopen it",
      "Canvas, skipped, reopen it",
      "Timetable, done, reopen it",
    ]);
    fireEvent.click(steps.getByRole("button", { name: "Canvas, skipped, reopen it" }));
    await waitFor(() => expect(stepLine()).toBe("Setup · Step 2 of 6, Canvas"), WAIT);
  });

  it("Return presses Continue, but not while typing a key, and each move is saved first", async () => {
    page.stores.preset("onboarding.json", { version: 3, lastStep: "notes" });
    open("/wizard");
    await waitFor(() => expect(stepLine()).toBe("Setup · Step 5 of 6, AI"), WAIT);
    fireEvent.click(await screen.findByRole("radio", { name: /Use my own key/ }, WAIT));
    const field = await screen.findByLabelText("Claude API key", {}, WAIT);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(stepLine()).toBe("Setup · Step 5 of 6, AI");
    expect(screen.getByText("Everything except Wemi, rubric checks and flashcards still works. You can set it up later in Settings.")).toBeTruthy();
    act(() => (document.querySelector(".setup-panel-start") as HTMLElement).focus());
    fireEvent.keyDown(document.activeElement!, { key: "Enter" });
    await waitFor(() => expect(stepLine()).toBe("Setup · Step 6 of 6, finish"), WAIT);
    expect(page.stores.files.get("onboarding.json")!.get("skipped")).toEqual(["ai"]);
    expect(page.stores.files.get("onboarding.json")!.get("lastStep")).toBe("ai");
  });

  it("stores a key, checks it and counts the AI as on", async () => {
    let keyStored = false;
    const status = () => ({ active: keyStored ? "anthropic" : null, selected: "anthropic", providers: [{ id: "anthropic", hasKey: keyStored, model: null }] });
    page.fake
      .on("ai_providers_status", status)
      .on("ai_key_set", () => ((keyStored = true), status()))
      .on("ai_provider_select", status)
      .on("ai_key_check", () => ({ ok: true, models: ["claude-x"] }))
      .on("ai_route", () => ({ kind: keyStored ? "own_key" : "none", trial: null, provider: keyStored ? "anthropic" : null }));
    open("/wizard?step=ai");
    await waitFor(() => expect(stepLine()).toBe("Setup · Step 5 of 6, AI"), WAIT);
    fireEvent.click(await screen.findByRole("radio", { name: /Use my own key/ }, WAIT));
    fireEvent.change(await screen.findByLabelText("Claude API key", {}, WAIT), { target: { value: " sk-ant-test " } });
    fireEvent.click(screen.getByRole("button", { name: "Save and check" }));
    await waitFor(() => expect(screen.getByText("Key works. Anthropic lets it use 1 model.")).toBeTruthy(), WAIT);
    expect(page.fake.calls.find((c) => c.cmd === "ai_key_set")?.args).toEqual({ provider: "anthropic", key: "sk-ant-test" });
    await waitFor(() => expect(screen.queryByText(/You can set it up later/)).toBeNull(), WAIT);
  });

  it("takes the account's university as the pick, so Set up Tuvora is ready", async () => {
    page.fake.on("account_status", () => ({ machine: "m", name: "Alex", email: "alex@example.edu", university: "other", university_other: "Test University" }));
    open("/wizard");
    await waitFor(() => expect(screen.getByRole("button", { name: "Set up Tuvora" }).hasAttribute("disabled")).toBe(false), WAIT);
    expect((screen.getByRole("textbox", { name: "Which university?" }) as HTMLInputElement).value).toBe("Test University");
    fireEvent.change(screen.getByRole("textbox", { name: "Which university?" }), { target: { value: " " } });
    fireEvent.click(screen.getByRole("button", { name: "Use this" }));
    expect(await screen.findByText("Say which university.")).toBeTruthy();
  });

  it("offers the universities Tuvora knows, and picking one with a Canvas site stores that site", async () => {
    const restore = installCourseServices({
      universities: () => UNIVERSITIES,
    });
    try {
      open("/wizard");
      const cards = await screen.findByRole("radiogroup", { name: "Your university" }, WAIT);
      fireEvent.click(within(cards).getByRole("radio", { name: /Sydney/ }));
      await waitFor(() => expect(page.stores.files.get("settings.json")?.get("canvasBaseUrl")).toBe("https://canvas.sydney.edu.au"), WAIT);
      expect(await screen.findByText("Tuvora connects to your Canvas there. Timetable steps and term weeks are written for Sydney so far.")).toBeTruthy();
      expect(screen.getByRole("radio", { name: /Sydney/ }).getAttribute("aria-checked")).toBe("true");
      fireEvent.click(screen.getByRole("button", { name: "My university isn't here" }));
      expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Choose your university", "UNSW Sydney", "Other"]);
    } finally {
      restore();
    }
  });

  it.each([
    { name: "moves the signed-in account to the picked university", fails: false, alert: null },
    {
      name: "says when the account keeps its old university",
      fails: true,
      alert: "Your account still has its old university. Could not reach Tuvora. Try again.",
    },
  ])("$name", async ({ fails, alert }) => {
    const sets: unknown[] = [];
    page.fake
      .on("account_status", () => ({ machine: "m", name: "Alex", email: "alex@example.edu", university: "unsw", university_other: null }))
      .on("account_set_university", (args) => {
        sets.push(args);
        if (fails) throw new Error("account:offline");
        return { machine: "m", name: "Alex", email: "alex@example.edu", university: "usyd", university_other: null };
      });
    const restore = installCourseServices({
      universities: () => UNIVERSITIES,
    });
    try {
      open("/wizard");
      const cards = await screen.findByRole("radiogroup", { name: "Your university" }, WAIT);
      fireEvent.click(within(cards).getByRole("radio", { name: /Sydney/ }));
      await waitFor(() => expect(sets).toHaveLength(1), WAIT);
      expect(sets[0]).toMatchObject({ university: "usyd" });
      if (alert) await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(alert), WAIT);
      else await waitFor(() => expect(screen.getByRole("radio", { name: /Sydney/ }).getAttribute("aria-checked")).toBe("true"), WAIT);
    } finally {
      restore();
    }
  });

  it("finishing completes the record and opens Today", async () => {
    page.stores.preset("onboarding.json", { version: 3, lastStep: "ai", skipped: ["canvas"], startedAt: "2026-03-01T00:00:00.000Z" });
    open("/wizard");
    await waitFor(() => expect(stepLine()).toBe("Setup · Step 6 of 6, finish"), WAIT);
    fireEvent.click(screen.getByRole("button", { name: "Open Today" }));
    await waitFor(() => expect(location()).toBe("/today"), WAIT);
    const saved = page.stores.files.get("onboarding.json")!;
    expect(saved.get("completedAt")).toEqual(expect.any(String));
    expect(saved.get("startedAt")).toBe("2026-03-01T00:00:00.000Z");
  });

  it("units already typed in open the units form, whose buttons reach the unit dialog and the token form", async () => {
    const undo = installFramePieces({
      UnitDialog: ({ open, unit }) => (open ? <p>{`unit dialog for ${unit?.code ?? "a new unit"}`}</p> : null),
    });
    try {
      const data = { ...emptyAppData(new Date(), true), units: [{ code: "BIOL1001", name: "Biology", manual: true }] };
      render(<FrameHarness path="/wizard?step=canvas" features={[wizard, today]} data={data} />);
      expect(await screen.findByRole("heading", { name: "Add your units" }, WAIT)).toBeTruthy();
      const group = within(screen.getByRole("region", { name: "Your units" }));
      expect(group.getByText("Biology")).toBeTruthy();
      fireEvent.click(group.getByRole("button", { name: "Edit Biology" }));
      expect(screen.getByText("unit dialog for BIOL1001")).toBeTruthy();
      fireEvent.click(group.getByRole("button", { name: "Add another unit" }));
      expect(screen.getByText("unit dialog for a new unit")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "My university does have a Canvas" }));
      expect(await screen.findByRole("heading", { name: "Connect Canvas" })).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "My uni doesn't use Canvas. I'll add my units myself." }));
      expect(await screen.findByRole("heading", { name: "Add your units" })).toBeTruthy();
    } finally {
      undo();
    }
  });

  it.each([
    { university: "usyd", from: "the University timetable" },
    { university: "unsw", from: "your university's timetable" },
  ])("the timetable step names $university's timetable", async ({ university, from }) => {
    page.fake.on("account_status", () => ({ machine: "m", name: "Alex", email: "alex@example.edu", university, university_other: null }));
    const restore = installCourseServices({
      universities: () => UNIVERSITIES.map((u) => (u.id === "usyd" ? { ...u, timetableName: "the University timetable" } : u)),
    });
    try {
      open("/wizard?step=study");
      await waitFor(() => expect(stepLine()).toBe("Setup · Step 3 of 6, timetable"), WAIT);
      expect(
        screen.getByText(`Your classes, rooms and times from ${from}, or any calendar you subscribe to: Outlook, Google, iCloud or another link. The link is checked as you add it.`),
      ).toBeTruthy();
    } finally {
      restore();
    }
  });

  it("a university without a Canvas site opens the Canvas step at the units form", async () => {
    page.fake.on("account_status", () => ({ machine: "m", name: "Alex", email: "alex@example.edu", university: "other", university_other: "Test University" }));
    open("/wizard?step=canvas");
    expect(await screen.findByRole("heading", { name: "Add your units" }, WAIT)).toBeTruthy();
    expect(screen.getByRole("region", { name: "No units yet" })).toBeTruthy();
  });
});
