// Test helpers of the notes layer: a desktop page whose notes folder is a real temporary folder.
import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach } from "vitest";
import { answerStoresFromMemory, diskDesktop } from "../shell/testing";
import { forgetNoteIndex } from "./noteIndex";

export { officeFixtures, officeConvert, pictureDeck, TINY_PNG } from "./extract/testing";
export { useQuickPath } from "./convert/testing";

export interface NotesPage {
  // The temporary folder (the test's home) and the notes folder inside it.
  dir: string;
  root: string;
  fake: ReturnType<typeof diskDesktop>["fake"];
  settings: Map<string, unknown>;
  // Writes or reads a file of the notes folder directly, as another program would.
  put(rel: string, text: string | Uint8Array): string;
  get(rel: string): string;
  has(rel: string): boolean;
  // Tells the watchers about a change made with `put`.
  changed: ReturnType<typeof diskDesktop>["changed"];
  done(): void;
}

// `plainPlugin`: the file plug-in without its no-replace, create-new and confinement options.
export function notesPage(
  options: { settings?: Record<string, unknown>; makeRoot?: boolean; dialogAnswer?: string | null; plainPlugin?: boolean } = {},
): NotesPage {
  forgetNoteIndex();
  const disk = diskDesktop("tuvora-notes-", { plain: options.plainPlugin });
  const root = nodePath.join(disk.dir, "Documents", "Tuvora");
  if (options.makeRoot !== false) nodeFs.mkdirSync(root, { recursive: true });
  const stores = answerStoresFromMemory(disk.fake);
  const settings = new Map<string, unknown>(Object.entries({ vaultPath: root, ...options.settings }));
  stores.set("settings.json", settings);
  // No native default folder: the layer's own fallback, Documents/Tuvora, is the one tested.
  disk.fake.on("settings_defaults", () => ({}));
  disk.fake.on("plugin:path|resolve_directory", (a) => {
    const { directory, path } = a as { directory: string; path?: string };
    const base = directory === "Document" ? nodePath.join(disk.dir, "Documents") : directory === "Home" ? disk.dir : null;
    if (!base) throw `unknown directory ${directory}`;
    return path ? nodePath.join(base, path) : base;
  });
  disk.fake.on("plugin:dialog|open", () => options.dialogAnswer ?? null);
  const full = (rel: string) => nodePath.join(root, rel);
  return {
    dir: disk.dir,
    root,
    fake: disk.fake,
    settings,
    put: (rel, text) => {
      nodeFs.mkdirSync(nodePath.dirname(full(rel)), { recursive: true });
      nodeFs.writeFileSync(full(rel), text);
      return full(rel);
    },
    get: (rel) => nodeFs.readFileSync(full(rel), "utf8"),
    has: (rel) => nodeFs.existsSync(full(rel)),
    changed: disk.changed,
    done: () => {
      forgetNoteIndex();
      disk.done();
    },
  };
}

// For a test file: `open` starts a notes page for the test, and each page is torn down after its test.
export function notesPages(): (options?: Parameters<typeof notesPage>[0]) => NotesPage {
  let page: NotesPage | null = null;
  afterEach(() => {
    page?.done();
    page = null;
  });
  return (options) => {
    page?.done();
    return (page = notesPage(options));
  };
}
