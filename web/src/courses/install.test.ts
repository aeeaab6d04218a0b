import { afterEach, describe, expect, it } from "vitest";
import { courseServices, DEFAULT_COURSE_SERVICES, termServices } from "../frame";
import { installCourses } from "./install";

let undo: (() => void) | null = null;
afterEach(() => {
  undo?.();
  undo = null;
});

describe("installing the course rules", () => {
  it("replaces the frame's stand-ins and puts them back", () => {
    expect(courseServices().universities().map((u) => u.id)).toEqual(["other"]);
    undo = installCourses();
    expect(courseServices().universities()).toHaveLength(13);
    expect(courseServices().isUnitCode("ACCT1501")).toBe(true);
    expect(termServices().hasPublishedTerms()).toBe(true);
    // Monday of the third week of the default university's first semester of 2026.
    expect(termServices().now(new Date(2026, 2, 9, 10))).toMatchObject({ label: "Week 3 of 13", source: "calendar", termLabel: "S1 2026" });
    undo();
    undo = null;
    expect(courseServices().universities).toBe(DEFAULT_COURSE_SERVICES.universities);
  });
});
