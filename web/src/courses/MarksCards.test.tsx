import { fireEvent, render, screen, within } from "@testing-library/react";
import { officeConvert } from "../notes/testing";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppDataProvider, DIGEST_KEY, emptyAppData, type AppData, type Assessment } from "../frame";
import { readPast } from "./marks";
import { FinishedUnitsCard, MarksCard, WhatIfCard } from "./MarksCards";

const assessment = (id: string, unit: string, weight: number, mark: number | null): Assessment => ({
  id,
  unit,
  name: `Task ${id}`,
  due: null,
  weight,
  status: mark === null ? "todo" : "marked",
  mark,
});

const data: AppData = {
  ...emptyAppData(new Date(2026, 2, 9, 10)),
  units: [
    { code: "COMP1511", name: "Programming", score: 80 },
    { code: "PSYC1001", name: "Psychology", score: 90 },
  ],
  assessments: [assessment("1:1", "COMP1511", 50, 80), assessment("2:1", "PSYC1001", 10, 90)],
};

// The Psychology mark is released on Canvas but not opened yet.
beforeAll(() => {
  window.localStorage.setItem(
    DIGEST_KEY,
    JSON.stringify({
      v: 1,
      baseline: null,
      since: null,
      revealed: [],
      items: [{ id: "mark:2:1", kind: "mark", unit: "PSYC1001", title: "Task 2:1", at: "2026-03-08T00:00:00Z", assessmentId: "2:1", mark: 90 }],
    }),
  );
});
afterEach(() => window.localStorage.removeItem("tuvora-past"));

const inData = (node: React.ReactNode) => render(<AppDataProvider data={data}>{node}</AppDataProvider>);

describe("the mark cards", () => {
  it("leave a held mark out of the semester average and of What if", () => {
    inData(
      <>
        <MarksCard />
        <WhatIfCard />
      </>,
    );
    const marks = screen.getByRole("region", { name: "Marks" });
    expect(within(marks).getByText("80.0")).toBeTruthy();
    expect(within(marks).getByText("Import your past results")).toBeTruthy();
    const whatIf = screen.getByRole("region", { name: "What if" });
    expect(within(whatIf).getByText("50% marked, 40.0 banked, 50% to go")).toBeTruthy();
    expect(within(whatIf).getByText("nothing marked yet")).toBeTruthy();
  });

  it("imports pasted results once the student has seen what was read", () => {
    inData(<FinishedUnitsCard />);
    fireEvent.click(screen.getByRole("button", { name: "Import results" }));
    fireEvent.change(screen.getByRole("textbox", { name: /Paste your results/ }), { target: { value: "Code,Name,Mark,Credit\nACCT1501,Accounting,74,6\nTotal 99" } });
    expect(screen.getByText("1 unit read")).toBeTruthy();
    expect(screen.getByText("Skipped Total 99 (No unit code in it)")).toBeTruthy();
    expect(readPast()).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Import 1 unit" }));
    expect(readPast()).toMatchObject([{ code: "ACCT1501", name: "Accounting", mark: 74, credit: 6, term: "Imported" }]);
    // The dialog may still be closing, which hides the page from the accessibility tree meanwhile.
    expect(screen.getByRole("region", { name: "Finished units", hidden: true }).textContent).toContain("74.0 WAM");
  });

  it("reads past results out of a workbook", async () => {
    const { "results.xlsx": workbook } = officeConvert({ "results.csv": "Code,Name,Mark,Credit\nACCT1501,Accounting,74,6\nMATH1131,Mathematics,68,6\n" }, "xlsx");
    // The test page's files lack the reading method every browser has; a FileReader stands in.
    Blob.prototype.arrayBuffer ??= function (this: Blob) {
      return new Promise<ArrayBuffer>((done) => {
        const reader = new FileReader();
        reader.onload = () => done(reader.result as ArrayBuffer);
        reader.readAsArrayBuffer(this);
      });
    };
    inData(<FinishedUnitsCard />);
    // The card's button is "Import" once it holds results from an earlier import.
    fireEvent.click(screen.getByRole("button", { name: /^Import( results)?$/ }));
    const chooser = document.body.querySelector<HTMLInputElement>('input[type="file"]')!;
    fireEvent.change(chooser, { target: { files: [new File([workbook.slice()], "results.xlsx")] } });
    expect(await screen.findByText("2 units read", {}, { timeout: 10_000 })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Import 2 units" }));
    expect(readPast()).toEqual(expect.arrayContaining([expect.objectContaining({ code: "MATH1131", name: "Mathematics", mark: 68, credit: 6 })]));
  }, 30_000);
});
