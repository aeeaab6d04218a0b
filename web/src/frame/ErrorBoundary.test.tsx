import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary, Guarded, crashSlug, errorReason } from "./ErrorBoundary";

describe("errorReason", () => {
  const long = "x".repeat(500);
  it.each([
    ["message of an Error", new Error("Cannot read the timetable"), "Cannot read the timetable"],
    ["white space collapsed and trimmed", new Error("  two\n\nlines\tand  gaps "), "two lines and gaps"],
    ["thrown text", "plain text", "plain text"],
    ["thrown null", null, "No reason was reported."],
    ["thrown undefined", undefined, "No reason was reported."],
    ["empty message", new Error("   "), "No reason was reported."],
    ["exactly 200 characters kept", new Error("y".repeat(200)), "y".repeat(200)],
    ["500 characters cut to 199 and an ellipsis", new Error(long), "x".repeat(199) + "…"],
    ["white space before the cut removed", new Error("a".repeat(198) + "   " + "b".repeat(50)), "a".repeat(198) + "…"],
  ])("%s", (_name, error, expected) => {
    expect(errorReason(error)).toBe(expected);
  });
});

describe("crashSlug", () => {
  it.each([
    ["plain label", "Tuvora", "tuvora"],
    ["words joined by one hyphen", "Study  planner & notes", "study-planner-notes"],
    ["edges trimmed", "  (Wemi)  ", "wemi"],
    ["nothing usable", "—!—", "app"],
    ["kept to 60 characters", "a".repeat(80), "a".repeat(60)],
  ])("%s", (_name, label, expected) => {
    expect(crashSlug(label)).toBe(expected);
  });
});

describe("ErrorBoundary", () => {
  let spy: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    spy = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => spy.mockRestore());

  it("offers Try again first, and Reload once the retry has failed too", () => {
    const reload = vi.fn();
    let renders = 0;
    function Broken(): never {
      renders += 1;
      throw new Error("The planner could not read its data");
    }
    render(
      <ErrorBoundary label="Planner" reload={reload}>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("alert").textContent).toContain("Planner could not be shown");
    expect(screen.getByText("The planner could not read its data The rest of the app is still working.")).toBeTruthy();
    const before = renders;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(renders).toBeGreaterThan(before);
    expect(screen.getByText("The planner could not read its data It failed again after a retry, so reload the app.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(reload).toHaveBeenCalledTimes(1);
    expect(spy.mock.calls.some((c: unknown[]) => c[0] === "[Tuvora] Planner threw during render")).toBe(true);
  });

  it("a retry mounts the children afresh and shows them when they recover", () => {
    let fail = true;
    function Flaky() {
      if (fail) throw new Error("first time only");
      return <p>Planner ready</p>;
    }
    render(
      <ErrorBoundary label="Planner">
        <Flaky />
      </ErrorBoundary>,
    );
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("Planner ready")).toBeTruthy();
  });

  it("Guarded names itself after the component it wraps", () => {
    function Glance() {
      return null;
    }
    expect(Guarded(Glance, "Deadlines").displayName).toBe("Guarded(Glance)");
    expect(Guarded(() => null, "Deadlines").displayName).toBe("Guarded(Deadlines)");
  });
});
