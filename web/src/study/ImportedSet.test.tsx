import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setNoAi, setUnitAi } from "../ai";
import { AppDataProvider, sampleAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { ImportedStudySet, importedMaterial, NO_KEY_LINE, type ImportedFile } from "./ImportedSet";

const open = notesPages();

const file = (name: string, unit: string | null, text = `Text of ${name}`): ImportedFile => ({ name, text, unit });

const aiOn = () => {
  setNoAi(false);
  setUnitAi("COMP1511", true);
};
beforeEach(aiOn);
afterEach(aiOn);

describe("a study set from imported files", () => {
  it.each([
    ["one unit shared by all", [file("a.md", "COMP1511"), file("b.pdf", "COMP1511")], "COMP1511", "COMP1511 imported notes", 2],
    ["two units", [file("a.md", "COMP1511"), file("b.md", "MATH1131")], null, "Imported notes", 2],
    ["a file with no unit beside a unit's", [file("a.md", "COMP1511"), file("b.md", null)], null, "Imported notes", 2],
    ["blank texts left out, at most 12 files", [file("blank.md", "MATH1131", "  \n"), ...Array.from({ length: 14 }, (_, i) => file(`${i}.md`, "COMP1511"))], "COMP1511", "COMP1511 imported notes", 12],
  ])("works from %s", (_, files, unit, title, count) => {
    const got = importedMaterial(files);
    expect({ unit: got.unit, title: got.title, count: got.material.length }).toEqual({ unit, title, count });
    expect(got.material.every((m) => m.text.trim() !== "")).toBe(true);
  });

  const show = (files: ImportedFile[]) =>
    render(
      <AppDataProvider data={sampleAppData(new Date(2026, 2, 9, 10))}>
        <ImportedStudySet files={files} />
      </AppDataProvider>,
    );

  it("offers the files with the unit's Revise as the place, or asks for a key when there is no AI route", async () => {
    const p = open();
    p.fake.on("ai_route", () => ({ kind: "own_key", trial: null, provider: "anthropic" }));
    const first = show([file("loops.md", "COMP1511"), file("arrays.md", "COMP1511")]);
    await screen.findByText("2 files, cards for you to approve into COMP1511/Revise");
    await expect.poll(() => (screen.getByRole("button", { name: "Make a study set from these" }) as HTMLButtonElement).disabled).toBe(false);
    first.unmount();

    p.fake.on("ai_route", () => ({ kind: "none", trial: null }));
    show([file("loops.md", null)]);
    await screen.findByText(NO_KEY_LINE);
    expect((screen.getByRole("button", { name: "Make a study set from these" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("gives the unit's policy message when AI is off for it, and shows nothing in no-AI mode", async () => {
    const p = open();
    p.fake.on("ai_route", () => ({ kind: "own_key", trial: null }));
    setUnitAi("COMP1511", false);
    const first = show([file("loops.md", "COMP1511")]);
    await screen.findByText("AI is turned off for this unit.");
    first.unmount();

    setNoAi(true);
    const { container } = show([file("loops.md", "COMP1511")]);
    expect(container.textContent).toBe("");
  });
});
