import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AppDataProvider, emptyAppData, type Unit } from "../frame";
import type { Announcement } from "./canvasReads";
import { notesPages } from "../notes/testing";
import type { WorkspaceSummary } from "../notes";
import { Announcements, firstLines, OwnFolders, ownFolders } from "./UnitSections";

const reads = vi.hoisted(() => ({ answer: (): Promise<Announcement[]> => Promise.resolve([]), calls: [] as unknown[] }));
vi.mock("./canvasReads", () => ({
  courseAnnouncements: (...args: unknown[]) => {
    reads.calls.push(args);
    return reads.answer();
  },
}));

const NOW = new Date(2026, 2, 9, 10);
const daysAgo = (n: number) => new Date(NOW.getTime() - n * 86_400_000).toISOString();
const post = (title: string, age: number, message = "Hello"): Announcement => ({ title, posted_at: daysAgo(age), message });

function show(unit: Unit, connected: boolean) {
  const data = emptyAppData(NOW, true);
  data.units = [unit];
  data.live = { ...data.live, canvasConfigured: connected };
  render(
    <MemoryRouter>
      <AppDataProvider data={data}>
        <Announcements unit={unit} />
      </AppDataProvider>
    </MemoryRouter>,
  );
}

const onCanvas: Unit = { code: "BIOL1001", name: "Cell Biology", courseId: 101 };

describe("a unit's announcements", () => {
  beforeEach(() => {
    reads.calls = [];
    reads.answer = () => Promise.resolve([]);
  });

  it.each([
    [{ code: "BIOL1001", name: "Cell Biology" }, true, "This unit is not on Canvas, so there are no announcements to read here."],
    [onCanvas, false, "Announcements are read from Canvas each time. Connect Canvas in Settings to see this unit's."],
  ])("says why there is nothing to read for %j (connected %s)", (unit, connected, says) => {
    show(unit, connected);
    expect(screen.getByText(says)).toBeTruthy();
    expect(reads.calls).toEqual([]);
  });

  it("reads up to eight of the last 30 days from Canvas, three until Show all", async () => {
    reads.answer = () => Promise.resolve([post("One", 1), post("Two", 2), post("Three", 3), post("Four", 4), post("Old", 40)]);
    show(onCanvas, true);
    await screen.findByText("One");
    expect(reads.calls[0]).toEqual([101, 8, NOW.getTime()]);
    expect(screen.queryByText("Four")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show all 4" }));
    expect(screen.getByText("Four")).toBeTruthy();
    expect(screen.queryByText("Old")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show fewer" }));
    expect(screen.queryByText("Four")).toBeNull();
  });

  it("says when there are none", async () => {
    show(onCanvas, true);
    await screen.findByText("No announcements in the last 30 days");
    expect(screen.getByText("New ones from this unit appear here as they are posted.")).toBeTruthy();
  });

  it("keeps the first three lines of a message", () => {
    expect(firstLines("a\n\n b \nc\nd")).toBe("a\nb\nc");
    expect(firstLines(null)).toBe("");
  });
});

describe("a failed read", () => {
  it("shows the failure with Retry, which reads again", async () => {
    let fail = true;
    reads.calls = [];
    reads.answer = () => (fail ? Promise.reject(new Error("Canvas did not answer")) : Promise.resolve([post("Back again", 1)]));
    show(onCanvas, true);
    await screen.findByText("Announcements did not load");
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.getByText("Back again")).toBeTruthy());
    expect(reads.calls.length).toBe(2);
  });
});

const space = (name: string, canvasId: string | null = null): WorkspaceSummary => ({
  unit: "BIOL1001",
  name,
  dir: `BIOL1001/Assignments/${name}`,
  title: name,
  canvasId,
  canvasCourseId: null,
  canvasUrl: null,
  due: null,
  weight: null,
  pointsPossible: null,
  status: "todo",
  created: null,
});

describe("the unit's own folders", () => {
  const task = (id: string, name: string) => ({ id, unit: "BIOL1001", name, due: null, weight: 10, status: "todo" as const });

  it.each([
    ["tied by its Canvas assignment", space("Lab report draft", "7"), [task("101:7", "Lab report")], 0],
    ["tied by the assessment's name", space("Lab Report"), [task("m1", "lab report")], 0],
    ["tied to nothing", space("Reading log"), [task("101:7", "Lab report")], 1],
  ])("a folder %s", (_, folder, assessments, expected) => {
    expect(ownFolders([folder], assessments)).toHaveLength(expected);
  });

  const open = notesPages();
  it("makes a folder from a typed name and lists it once it is there", async () => {
    const page = open();
    const reload = vi.fn();
    const data = emptyAppData(NOW, true);
    data.units = [onCanvas];
    render(
      <MemoryRouter>
        <AppDataProvider data={data}>
          <OwnFolders unit={onCanvas} assessments={[]} workspaces={[]} reload={reload} />
        </AppDataProvider>
      </MemoryRouter>,
    );
    expect(screen.getByText("0 not tied to an assessment")).toBeTruthy();
    const make = screen.getByRole("button", { name: "Make a folder" }) as HTMLButtonElement;
    expect(make.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("For example Reading log"), { target: { value: "Reading log" } });
    fireEvent.click(make);
    await waitFor(() => expect(reload).toHaveBeenCalled());
    expect(page.has("BIOL1001/Assignments/Reading log/brief.md")).toBe(true);
    expect((screen.getByPlaceholderText("For example Reading log") as HTMLInputElement).value).toBe("");
  });
});
