import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { addAiUse, gatherAiUse, installAiNotes, readAiUse, workspaceOf, writeAiStatement } from "../ai";
import { createAssignmentWorkspace } from ".";
import { notesForAi } from "./aiNotes";
import { notesPages } from "./testing";

const open = notesPages();
let undo: (() => void) | null = null;
afterEach(() => {
  undo?.();
  undo = null;
});

// The application data folder of the page lives in the test's home.
function withAppData(p: ReturnType<typeof open>): string {
  const appData = nodePath.join(p.dir, "AppData");
  p.fake.on("plugin:path|resolve_directory", (a) => {
    const { directory, path } = a as { directory: string; path?: string };
    const base = { AppData: appData, Document: nodePath.join(p.dir, "Documents"), Home: p.dir }[directory];
    if (!base) throw `unknown directory ${directory}`;
    return path ? nodePath.join(base, path) : base;
  });
  return appData;
}

const USE = { when: "2026-03-03T09:07:00Z", model: "claude-opus-5", purpose: "Plan the essay" };

describe("the AI layer in the notes folder", () => {
  it("finds a workspace by its Canvas ids and writes the log and statements there", async () => {
    const p = open();
    withAppData(p);
    undo = installAiNotes(notesForAi());
    const ws = await createAssignmentWorkspace("COMP2017", "Essay", { id: "11:22", name: "Essay" });
    await createAssignmentWorkspace("COMP2017", "Essay", { id: "11:23", name: "Essay" });
    for (const [id, dir] of [
      ["11:22", ws.dir],
      ["22", ws.dir],
      ["11:23", `${ws.dir}-2`],
      ["12:22", null],
      ["manual-1", null],
    ] as const)
      expect(await workspaceOf({ id, unit: "COMP2017" }), id).toBe(dir);

    const added = await addAiUse({ id: "11:22", name: "Essay", workspaceDir: ws.dir }, USE);
    expect(added).toMatchObject({ where: "vault", path: `${ws.dir}/ai-use.md` });
    expect(p.get(`${ws.dir}/ai-use.md`)).toContain("# AI use: Essay");
    const rows = await gatherAiUse([{ id: "11:22", unit: "COMP2017", name: "Essay", due: null, weight: null, status: "todo" }]);
    expect(rows.map((r) => [r.workspaceDir, r.entries.length])).toEqual([[ws.dir, 1]]);

    const entries = await readAiUse({ id: "11:22", workspaceDir: ws.dir });
    expect(await writeAiStatement(ws.dir, { name: "Essay" }, entries)).toEqual({ path: `${ws.dir}/ai-statement.md`, how: "written" });
    p.put(`${ws.dir}/ai-statement.md`, p.get(`${ws.dir}/ai-statement.md`).replace("I used it", "I used it carefully"));
    expect(await writeAiStatement(ws.dir, { name: "Essay" }, entries)).toEqual({ path: `${ws.dir}/ai-statement 2.md`, how: "beside" });

    // Two workspaces of five notes, the unit note, the log and two statements.
    expect(await notesForAi().summary()).toEqual({ name: "Tuvora", notes: 14 });
  });

  it("without a notes folder the log goes to the application data folder", async () => {
    const p = open({ makeRoot: false });
    const appData = withAppData(p);
    undo = installAiNotes(notesForAi());
    const added = await addAiUse({ id: "11:22", name: "Essay", workspaceDir: "COMP2017/Assignments/Essay" }, USE);
    expect(added).toMatchObject({ where: "app-data", path: "ai-use/11_22.json" });
    expect(JSON.parse(nodeFs.readFileSync(nodePath.join(appData, "ai-use/11_22.json"), "utf8")).entries).toHaveLength(1);
    expect(await workspaceOf({ id: "11:22", unit: "COMP2017" })).toBeNull();
  });

  it("a path outside the notes folder goes to the application data folder too", async () => {
    const p = open();
    withAppData(p);
    undo = installAiNotes(notesForAi());
    expect(await addAiUse({ id: "7", workspaceDir: "../elsewhere" }, USE)).toMatchObject({ where: "app-data" });
    expect(p.has("../elsewhere/ai-use.md")).toBe(false);
  });
});
