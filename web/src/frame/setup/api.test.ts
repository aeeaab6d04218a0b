import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { installAi } from "../../ai";
import { desktopPage } from "../settingsScreen/testing";
import { readSetupLive } from "./api";

describe("the setup's live reads", () => {
  let undoAi: () => void;
  beforeAll(() => {
    undoAi = installAi();
  });
  afterAll(() => undoAi());
  let page: ReturnType<typeof desktopPage>;
  beforeEach(() => {
    page = desktopPage();
    page.fake
      .on("settings_defaults", () => ({ vaultPath: "/home/alex/Documents/Tuvora" }))
      .on("secret_exists", (args) => (args as { key: string }).key === "canvas_token")
      .on("ai_route", () => ({ kind: "none", trial: { request: "requested" }, provider: null }));
  });
  afterEach(() => page.done());

  it("counts only a notes folder the student chose, not the default one", async () => {
    expect(await readSetupLive()).toEqual({
      desktop: true,
      canvas: true,
      anthropicKey: false,
      aiRoute: false,
      aiRequested: true,
      notesFolder: null,
      timetable: false,
    });
    page.stores.preset("settings.json", { vaultPath: " /home/alex/Notes " });
    localStorage.setItem("tuvora-timetable", JSON.stringify({ url: "webcal://example.edu/t.ics" }));
    expect(await readSetupLive()).toMatchObject({ notesFolder: "/home/alex/Notes", timetable: true });
  });

  it("fails as a whole when a read fails, and a failed route read is no route", async () => {
    page.fake.on("ai_route", () => {
      throw "offline";
    });
    expect(await readSetupLive()).toMatchObject({ aiRoute: false, aiRequested: false });
    page.fake.on("secret_exists", () => {
      throw "keyring locked";
    });
    await expect(readSetupLive()).rejects.toThrow("keyring locked");
  });
});
