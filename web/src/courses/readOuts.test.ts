import { afterEach, describe, expect, it } from "vitest";
import type { Assessment } from "../frame";
import { courseTurnServices, publishCourses, unpublishCourses } from "./readOuts";

const corrected: Assessment = { id: "11:1", unit: "INFO1110", name: "Essay", due: null, weight: 35, status: "doing", edited: { weight: { canvas: 30 } } };
const mine: Assessment = { id: "manual:1", unit: "BIO101", name: "Lab report", due: null, weight: 10, status: "todo", manual: true, note: "Room 204" };
const tomorrow = new Date(Date.now() + 86_400_000);
const at = (h: number) => new Date(tomorrow.getFullYear(), tomorrow.getMonth(), tomorrow.getDate(), h).toISOString();

afterEach(() => unpublishCourses());

describe("the assistant's course read-outs", () => {
  it("answer with what the screens show", async () => {
    publishCourses({
      canvasUnits: [{ code: "INFO1110", name: "Programming", courseId: "11" }],
      units: [{ code: "INFO1110", name: "Programming", courseId: "11" }, { code: "BIO101", name: "BIO101", manual: true }],
      manual: [{ id: "manual:1", unit: "BIO101", name: "Lab report", kind: "assignment", due: null, weight: 10, note: "Room 204" }],
      assessments: [corrected, mine],
      events: [{ unit: "INFO1110", title: "Lecture", start: at(9), end: at(10) }],
      term: "Semester 1",
    });
    const s = courseTurnServices();
    expect(await s.world()).toEqual({ own: true, classes: true });
    const units = JSON.parse((await s.own.list_units({}))[0]) as { code: string; source: string }[];
    expect(units.map((u) => [u.code, u.source])).toEqual([
      ["INFO1110", "canvas"],
      ["BIO101", "typed"],
    ]);
    const [list, summary] = await s.canvas.list_assessments({ status: "open" });
    expect(summary).toBe("2 assessments");
    expect(JSON.parse(list)[0]).toMatchObject({ id: "11:1", weight: 35, status: "doing" });
    expect(JSON.parse((await s.own.get_assessment_details({ assessment_id: "manual:1" }))[0])).toMatchObject({ name: "Lab report", description: "Room 204", typed: true });
    expect(JSON.parse((await s.list_classes({ days: 2 }))[0])).toMatchObject([{ title: "Lecture", start: "09:00", unit: "INFO1110" }]);
  });

  it("say nothing before the provider publishes", async () => {
    const s = courseTurnServices();
    expect(await s.world()).toEqual({ own: false, classes: false });
    expect((await s.own.list_assessments({}))[1]).toBe("0 assessments");
  });
});
