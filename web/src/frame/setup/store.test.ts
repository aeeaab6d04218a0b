import { afterEach, describe, expect, it } from "vitest";
import { desktopPage } from "../settingsScreen/testing";
import { forgetSetupStore, loadSetupRecord, saveSetupRecord } from "./store";

let page: ReturnType<typeof desktopPage> | null = null;
const desktop = () => {
  forgetSetupStore();
  page = desktopPage();
  return page;
};

afterEach(() => {
  page?.done();
  page = null;
  forgetSetupStore();
});

describe("the setup's stored record", () => {
  it("reads an older record from onboarding.json in its current form and writes all five keys back", async () => {
    const { stores } = desktop();
    stores.preset("onboarding.json", { version: 1, lastStep: "claude", skipped: ["ai", "notyet"], startedAt: "2026-03-01T00:00:00Z" });
    const read = await loadSetupRecord();
    expect(read).toEqual({ version: 1, startedAt: "2026-03-01T00:00:00Z", completedAt: null, lastStep: "welcome", skipped: ["welcome", "ai"] });
    await saveSetupRecord({ ...read, version: 3 });
    expect(Object.fromEntries(stores.files.get("onboarding.json")!)).toEqual({ ...read, version: 3 });
    expect(stores.writes.map((w) => w.key)).toEqual(["version", "startedAt", "completedAt", "lastStep", "skipped"]);
  });

  it("reads the empty record when the store cannot be opened, and a failed save is ignored", async () => {
    const { fake } = desktop();
    fake.on("plugin:store|load", () => {
      throw "store refused";
    });
    expect(await loadSetupRecord()).toEqual({ version: 3, startedAt: null, completedAt: null, lastStep: null, skipped: [] });
    await expect(saveSetupRecord({ version: 3, startedAt: null, completedAt: null, lastStep: "welcome", skipped: [] })).resolves.toBeUndefined();
  });

  it("keeps the record in local storage outside the desktop program", async () => {
    await saveSetupRecord({ version: 3, startedAt: null, completedAt: "2026-03-01T00:00:00Z", lastStep: "ai", skipped: ["canvas"] });
    expect(JSON.parse(localStorage.getItem("tuvora-onboarding")!)).toMatchObject({ lastStep: "ai", skipped: ["canvas"] });
    expect((await loadSetupRecord()).completedAt).toBe("2026-03-01T00:00:00Z");
  });
});
