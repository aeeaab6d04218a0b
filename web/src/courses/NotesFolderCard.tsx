import { useCallback, useEffect, useRef, useState } from "react";
import { Button, ConnectionRow, platformWording, readSettingsOf, SetupForm, useApp, writeSetting, type ConnectionFix, type ConnectionState } from "../frame";
import {
  chooseNotesFolder,
  configuredNotesFolder,
  ensureNotesFolder,
  invalidateNoteIndex,
  INBOX_NOTE,
  notesFolderPlace,
  notesRoot,
  notesSummary,
  NOTES_FOLDER_EVENT,
  parseInclude,
} from "../notes";
import { shellWindow } from "../shell";
import { useOneAtATime } from "./ConnectionCards";

// The notes folder on Settings › Connections: where the notes are kept, how many there are and
// which folders the index reads; choosing or making the folder, going back to Documents/Tuvora
// and setting the folders to index. The folder itself and its index are the notes layer's: this
// card only calls it.

export interface NotesFolderStatus {
  // The folder in force, whether or not it exists yet, and whether it does.
  path: string | null;
  exists: boolean;
  home: string | null;
  notes: number | null;
  include: string;
}

type Fix = { title: string; body: string };

const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
export const notesCount = (n: number) => plural(n, "note");

const trimSlash = (p: string) => (p.length > 1 ? p.replace(/\/+$/, "") : p);

// The path with the home folder shown as "~".
export function homeShort(path: string, home: string | null): string {
  const p = trimSlash(path);
  if (!home) return p;
  const h = trimSlash(home);
  if (h === "/" || h === "") return p;
  if (p === h) return "~";
  return p.startsWith(`${h}/`) ? `~${p.slice(h.length)}` : p;
}

// The folder as its last segment, " in " and the one before it: "Tuvora in Documents".
export function folderShown(path: string): string {
  const segments = trimSlash(path).split("/").filter((s) => s !== "");
  const last = segments[segments.length - 1] ?? path;
  const before = segments[segments.length - 2];
  return before ? `${last} in ${before}` : last;
}

// The folders to index as written, for the card and its answers.
export const includedFolders = (include: string): string[] => {
  const filter = parseInclude(include);
  return filter.everything ? [] : filter.prefixes.map((p) => p.written);
};

// What the card found: the place's sync line, the path, the note count and the folders read.
export function notesFoundLine(status: NotesFolderStatus): string | undefined {
  if (!status.exists || !status.path) return undefined;
  const parts = [notesFolderPlace(status.path).line, homeShort(status.path, status.home)];
  if (status.notes !== null) parts.push(notesCount(status.notes));
  const folders = includedFolders(status.include);
  if (folders.length > 0) parts.push(`reading ${folders.join(", ")}`);
  return parts.join(" · ");
}

// The answer to a chosen or made folder.
export function chosenLine(path: string, notes: number, foldersCreated: number): string {
  return foldersCreated > 0 ? `${folderShown(path)}. ${notesCount(notes)}, ${plural(foldersCreated, "folder")} created.` : `${folderShown(path)}. ${notesCount(notes)}.`;
}

export async function readNotesFolderStatus(): Promise<NotesFolderStatus> {
  const [path, root, settings, home] = await Promise.all([
    configuredNotesFolder(),
    notesRoot(),
    readSettingsOf(["vaultInclude"] as const),
    shellWindow.resolveDirectory("Home").catch(() => null),
  ]);
  const summary = root ? await notesSummary().catch(() => null) : null;
  return { path: root ?? path, exists: root !== null, home, notes: summary?.notes ?? null, include: settings.vaultInclude ?? "" };
}

export const NOT_WRITABLE: Fix = { title: "Tuvora can't write there.", body: "Choose a folder inside your home folder, for example Documents." };
export const NONE_CHOSEN: Fix = { title: "No folder chosen.", body: "Choose one, or use the default in Documents." };
export const NOT_SAVED: Fix = { title: "Tuvora couldn't save that.", body: "Quit and reopen Tuvora, then try again." };
const FAILED = (e: unknown): Fix => {
  const m = e instanceof Error ? e.message.trim() : typeof e === "string" ? e.trim() : "";
  return { title: m ? (/[.!?]$/.test(m) ? m : `${m}.`) : "That didn't work.", body: "Try again." };
};

// Makes the folder's fixed parts in the folder now in force. A folder that cannot be written goes
// back to the one before, so the notes never point at a place Tuvora cannot keep them.
async function settle(previous: string | null): Promise<{ ok: true; line: string } | { ok: false; fix: Fix }> {
  let made: { root: string; created: string[] };
  try {
    made = await ensureNotesFolder();
  } catch {
    await writeSetting("vaultPath", previous).catch(() => {});
    invalidateNoteIndex();
    window.dispatchEvent(new Event(NOTES_FOLDER_EVENT));
    return { ok: false, fix: NOT_WRITABLE };
  }
  invalidateNoteIndex();
  const summary = await notesSummary().catch(() => null);
  const folders = made.created.filter((p) => !p.endsWith(`/${INBOX_NOTE}`)).length;
  return { ok: true, line: chosenLine(made.root, summary?.notes ?? 0, folders) };
}

// Chooses a folder through the file chooser, then makes its parts.
export async function chooseFolder(hadFolder: boolean): Promise<{ ok: true; line: string } | { ok: false; fix: Fix } | null> {
  const previous = await configuredNotesFolder();
  const path = await chooseNotesFolder("local");
  if (!path) return hadFolder ? null : { ok: false, fix: NONE_CHOSEN };
  return settle(previous);
}

// Goes back to Documents/Tuvora: the stored folder is cleared so the default applies.
export async function useDefaultFolder(): Promise<{ ok: true; line: string } | { ok: false; fix: Fix }> {
  const previous = await configuredNotesFolder();
  try {
    await writeSetting("vaultPath", null);
  } catch {
    return { ok: false, fix: NOT_SAVED };
  }
  invalidateNoteIndex();
  window.dispatchEvent(new Event(NOTES_FOLDER_EVENT));
  return settle(previous);
}

// Writes the folders to index, resets the index and answers what it reads now.
export async function setIncluded(value: string): Promise<{ ok: true; line: string } | { ok: false; fix: Fix }> {
  try {
    await writeSetting("vaultInclude", value);
  } catch {
    return { ok: false, fix: NOT_SAVED };
  }
  invalidateNoteIndex();
  const summary = await notesSummary();
  const notes = notesCount(summary?.notes ?? 0);
  if (summary?.warning) return { ok: false, fix: { title: "Some of those folders aren't in your notes folder.", body: summary.warning } };
  const folders = includedFolders(value);
  return { ok: true, line: folders.length > 0 ? `Reading ${folders.join(", ")}. ${notes}.` : `Reading every folder. ${notes}.` };
}

const INTRO =
  "Where your notes live. Put the folder in iCloud Drive or OneDrive and your notes follow you to your other devices. Any folder works, including one you already keep notes in: nothing in it is moved.";

type Form = "place" | "include" | null;

export function NotesFolderCard() {
  const app = useApp();
  const [status, setStatus] = useState<NotesFolderStatus | null>(null);
  const [form, setForm] = useState<Form>(null);
  const [include, setInclude] = useState("");
  const [fix, setFix] = useState<Fix | null>(null);
  const [passed, setPassed] = useState<string | null>(null);
  const { busy, run } = useOneAtATime();
  const reads = useRef(0);
  const read = useCallback(async () => {
    const n = ++reads.current;
    const s = await readNotesFolderStatus().catch(() => null);
    if (n === reads.current) setStatus(s);
  }, []);
  useEffect(() => {
    void read();
    window.addEventListener(NOTES_FOLDER_EVENT, read);
    return () => window.removeEventListener(NOTES_FOLDER_EVENT, read);
  }, [read]);

  const has = !!status?.exists;
  const state: ConnectionState = fix ? "attention" : has ? "connected" : "off";
  const after = async (result: { ok: true; line: string } | { ok: false; fix: Fix } | null) => {
    await read();
    void app.refresh().catch(() => {});
    if (!result) return;
    if (result.ok) {
      setPassed(result.line);
      setForm(null);
    } else setFix(result.fix);
  };
  const act = (name: string, work: () => Promise<{ ok: true; line: string } | { ok: false; fix: Fix } | null>) =>
    void run(name, async () => {
      setFix(null);
      setPassed(null);
      try {
        await after(await work());
      } catch (e) {
        setFix(FAILED(e));
      }
    });
  const open = (which: Form) => {
    setFix(null);
    setPassed(null);
    if (which === "include") setInclude(status?.include ?? "");
    setForm(which);
  };
  const fixView: ConnectionFix | null = fix && form === null ? { title: fix.title, body: fix.body } : null;
  const formFix = fix && form !== null && (
    <div className="connection-form-fix" role="alert">
      <p className="type-body-strong">{fix.title}</p>
      <p className="type-small">{fix.body}</p>
    </div>
  );

  return (
    <div className="connection-card-holder" data-card="notes-folder">
      <ConnectionRow
        name="Notes folder"
        service="notes"
        letter="N"
        state={state}
        brings="Where your notes and files are kept, as plain Markdown files"
        figures={status && notesFoundLine(status) ? <span className="notes-found">{notesFoundLine(status)}</span> : undefined}
        leaves="Tuvora keeps them here. Wemi reads them only when you ask, and sends what the answer needs to the AI you chose."
        busy={busy !== null}
        fix={fixView}
        passed={form === null ? passed : null}
        actions={
          form === null && (
            <Button variant={has ? "secondary" : "primary"} size="sm" onClick={() => open("place")} disabled={status === null}>
              {has ? "Change" : "Choose folder"}
            </Button>
          )
        }
        menu={[
          { label: "Use Documents/Tuvora", disabled: busy !== null, onSelect: () => act("default", useDefaultFolder) },
          { label: "Folders to index", disabled: !has, onSelect: () => open("include") },
        ]}
        form={
          form === "place" ? (
            <div className="connection-form notes-place">
              {formFix}
              <p className="type-body">{platformWording(INTRO)}</p>
              <p className="type-small">{platformWording("On this Mac: Documents/Tuvora, or any folder you choose.")}</p>
              <div className="notes-place-actions">
                <Button variant="primary" size="sm" disabled={busy !== null} onClick={() => act("choose", () => chooseFolder(has))}>
                  {busy === "choose" ? "Choosing" : "Choose folder"}
                </Button>
                <Button variant="outline" size="sm" disabled={busy !== null} onClick={() => act("default", useDefaultFolder)}>
                  Use Documents/Tuvora
                </Button>
                {has && (
                  <Button variant="ghost" size="sm" onClick={() => setForm(null)}>
                    Cancel
                  </Button>
                )}
              </div>
            </div>
          ) : form === "include" ? (
            <div className="connection-form">
              {formFix}
              <SetupForm
                label="Folders to index"
                name="notes-include"
                placeholder="Every folder"
                value={include}
                onChange={setInclude}
                onSubmit={() => act("include", () => setIncluded(include))}
                onCancel={() => {
                  setForm(null);
                  setFix(null);
                }}
                submitLabel="Save"
                busy={busy === "include"}
              />
              <p className="type-small">Comma-separated, for example University,_Brain. Leave it empty to read every folder. Tuvora's own folders are always read.</p>
            </div>
          ) : null
        }
      />
    </div>
  );
}
