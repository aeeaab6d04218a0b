// The AI-use log of each assessment and the AI statement written from it. The log lives in the
// assessment's workspace as `ai-use.md`, readable by the student, with each entry's record hidden
// in an HTML comment on its line; an assessment without a workspace (or without a notes folder)
// keeps its log as JSON in the application data folder.
import { courseServices } from "../frame";
import { fs, invoke, isDesktop } from "../shell";
import { aiNotes, notesPath, NotesFolderError, NO_NOTES_FOLDER, NOT_IN_NOTES } from "./notes";
import { isProviderId, modelLabel, providerOfModel } from "./registry";
import type { ProviderId } from "./types";

export interface AiUseTool {
  tool: string;
  publisher: string;
  url: string;
}

export const aiUseTools: Readonly<Record<ProviderId, AiUseTool>> = {
  anthropic: { tool: "Claude", publisher: "Anthropic", url: "https://claude.ai" },
  openai: { tool: "GPT", publisher: "OpenAI", url: "https://chatgpt.com" },
  gemini: { tool: "Gemini", publisher: "Google", url: "https://gemini.google.com" },
  xai: { tool: "Grok", publisher: "xAI", url: "https://grok.com" },
};

export interface AiUseEntry {
  when: string;
  tool: string;
  model: string;
  publisher: string;
  url: string;
  provider?: ProviderId;
  purpose: string;
  excerpt?: string;
}

export interface AiUseInput {
  when?: Date | string | number | null;
  model: string;
  purpose: string;
  excerpt?: string | null;
  provider?: ProviderId | null;
}

export interface AiUseAssessment {
  id: string;
  name?: string | null;
  // The workspace folder, relative to the notes folder.
  workspaceDir?: string | null;
}

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

// One line of text: control characters and runs of white space become one space, cut with "…".
export function clipText(value: unknown, limit: number): string {
  if (typeof value !== "string") return "";
  const text = value.replace(/[\u0000-\u001f\u007f-\u009f]/g, " ").replace(/\s+/g, " ").trim();
  if (text.length <= limit) return text;
  return text.slice(0, limit - 1).trimEnd() + "…";
}

function whenText(when: AiUseInput["when"]): string {
  const d = when instanceof Date ? when : typeof when === "string" || typeof when === "number" ? new Date(when) : null;
  return d && !Number.isNaN(d.getTime()) ? d.toISOString() : new Date().toISOString();
}

export function makeAiUseEntry(input: AiUseInput): AiUseEntry {
  const purpose = clipText(input.purpose, 300);
  if (purpose === "") throw new Error("Say what the AI was used for");
  const model = clipText(input.model, 80);
  if (model === "") throw new Error("Say which model was used");
  const provider = isProviderId(input.provider) ? input.provider : (providerOfModel(model) ?? "anthropic");
  const tool = aiUseTools[provider];
  // Field order is the order the log's records are written in.
  const entry: AiUseEntry = {
    when: whenText(input.when),
    tool: tool.tool,
    model,
    publisher: tool.publisher,
    url: tool.url,
    ...(provider !== "anthropic" ? { provider } : {}),
    purpose,
  };
  const excerpt = clipText(input.excerpt, 600);
  if (excerpt !== "") entry.excerpt = excerpt;
  return entry;
}

export function entryProvider(entry: Pick<AiUseEntry, "provider" | "model">): ProviderId {
  if (isProviderId(entry.provider)) return entry.provider;
  return providerOfModel(entry.model) ?? "anthropic";
}

// A stored entry, checked and rebuilt from the current table; null when it is not a valid entry.
export function readAiUseEntry(v: unknown): AiUseEntry | null {
  if (typeof v !== "object" || v === null) return null;
  const r = v as Record<string, unknown>;
  if (typeof r.when !== "string" || typeof r.model !== "string" || typeof r.purpose !== "string") return null;
  try {
    return makeAiUseEntry({
      when: r.when,
      model: r.model,
      purpose: r.purpose,
      excerpt: typeof r.excerpt === "string" ? r.excerpt : null,
      provider: isProviderId(r.provider) ? r.provider : null,
    });
  } catch {
    return null;
  }
}

const two = (n: number) => String(n).padStart(2, "0");
export const dayText = (d: Date) => `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
export const timeText = (d: Date) => `${two(d.getHours())}:${two(d.getMinutes())}`;

export function modelDisplayName(id: string): string {
  const trimmed = id.trim();
  if (!/^claude(-|$)/i.test(trimmed)) return modelLabel(trimmed);
  const parts = trimmed
    .replace(/-\d{8}$/, "")
    .split("-")
    .slice(1)
    .filter((p) => p !== "");
  const out: string[] = [];
  for (const part of parts) {
    const prev = out.at(-1);
    if (/^\d+$/.test(part) && prev !== undefined && /^[\d.]+$/.test(prev)) out[out.length - 1] = `${prev}.${part}`;
    else if (/^\d+$/.test(part)) out.push(part);
    else out.push(part.charAt(0).toUpperCase() + part.slice(1).toLowerCase());
  }
  return ["Claude", ...out].join(" ");
}

// The workspace log.

const LOG_MARK = "tuvora-ai-use";

export function newLogText(name?: string | null): string {
  const title = clipText(name, 120);
  return [
    "---",
    "tags: [tuvora, ai-use]",
    "---",
    title ? `# AI use: ${title}` : "# AI use",
    "",
    "Tuvora adds a line here each time AI helps with this assessment. Your AI acknowledgement is written from these lines.",
    "",
  ].join("\n") + "\n";
}

const noOpening = (text: string) => text.replaceAll("<!--", "&lt;!--");

// The entry's line(s) in the workspace log. Nothing the student or the AI wrote can end the hidden
// comment early: "-->" never appears inside it.
export function logLines(entry: AiUseEntry): string {
  const d = new Date(entry.when);
  const json = JSON.stringify(entry).replaceAll("-->", "--\\u003e");
  let line = `- ${dayText(d)}, ${timeText(d)}. ${modelDisplayName(entry.model)}. ${noOpening(entry.purpose)}. <!-- ${LOG_MARK} ${json} -->`;
  if (entry.excerpt) line += `\n  > ${noOpening(entry.excerpt)}`;
  return line + "\n";
}

export function parseLog(text: string): AiUseEntry[] {
  const out: AiUseEntry[] = [];
  for (const line of text.split("\n")) {
    for (const m of line.matchAll(/<!-- tuvora-ai-use (\{.*?\}) -->/g)) {
      try {
        const entry = readAiUseEntry(JSON.parse(m[1]));
        if (entry) out.push(entry);
      } catch {
        // Not a record this log wrote; the line stays as the student left it.
      }
    }
  }
  return out;
}

// The application-data log.

export function appDataLogPath(id: string): string {
  const name = id.replace(/[^A-Za-z0-9_-]/g, "_").slice(0, 120) || "assessment";
  return `ai-use/${name}.json`;
}

// Outside the desktop application the application-data files live in memory for the page.
const memoryFiles = new Map<string, string>();

async function appDataFile(relative: string): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory: "AppData", path: relative });
}

async function readAppData(relative: string): Promise<string | null> {
  if (!isDesktop()) return memoryFiles.get(relative) ?? null;
  const path = await appDataFile(relative);
  if (!(await fs.exists(path))) return null;
  return fs.readTextFile(path);
}

async function writeAppData(relative: string, text: string): Promise<void> {
  if (!isDesktop()) {
    memoryFiles.set(relative, text);
    return;
  }
  const dir = await appDataFile(relative.slice(0, relative.lastIndexOf("/")));
  await fs.mkdir(dir, { recursive: true });
  await fs.writeTextFile(await appDataFile(relative), text);
}

function parseAppDataLog(text: string | null): AiUseEntry[] {
  if (text === null) return [];
  try {
    const v = JSON.parse(text) as { entries?: unknown };
    return Array.isArray(v?.entries) ? v.entries.map(readAiUseEntry).filter((e): e is AiUseEntry => e !== null) : [];
  } catch {
    return [];
  }
}

// Writes to one file run one after another, whether the one before succeeded or not.
const chains = new Map<string, Promise<unknown>>();

export function underFileLock<T>(key: string, work: () => Promise<T>): Promise<T> {
  const before = chains.get(key) ?? Promise.resolve();
  const next = before.then(work, work);
  const settled = next.catch(() => undefined);
  chains.set(key, settled);
  void settled.then(() => {
    if (chains.get(key) === settled) chains.delete(key);
  });
  return next;
}

const isNotesFolderFailure = (e: unknown) =>
  e instanceof NotesFolderError ||
  (e instanceof Error && (e.message === NO_NOTES_FOLDER || e.message === NOT_IN_NOTES || e.message === "That note path is not inside your notes folder"));

export interface AiUseAdded {
  entry: AiUseEntry;
  where: "vault" | "app-data";
  path: string;
}

export async function addAiUse(assessment: AiUseAssessment, input: AiUseInput): Promise<AiUseAdded> {
  const entry = makeAiUseEntry(input);
  if (assessment.workspaceDir) {
    try {
      const path = notesPath(`${assessment.workspaceDir}/ai-use.md`);
      await underFileLock(`notes:${path}`, async () => {
        const notes = aiNotes();
        let text = (await notes.readText(path)) ?? newLogText(assessment.name);
        if (!text.endsWith("\n")) text += "\n";
        await notes.writeText(path, text + logLines(entry));
      });
      return { entry, where: "vault", path };
    } catch (e) {
      if (!isNotesFolderFailure(e)) throw e;
    }
  }
  const path = appDataLogPath(assessment.id);
  await underFileLock(`app:${path}`, async () => {
    const entries = parseAppDataLog(await readAppData(path));
    entries.push(entry);
    await writeAppData(path, JSON.stringify({ v: 1, assessment: assessment.id, entries }, null, 2) + "\n");
  });
  return { entry, where: "app-data", path };
}

// The uses logged in a workspace folder's ai-use.md, as written; none when it cannot be read.
export async function readWorkspaceAiUse(workspaceDir: string): Promise<AiUseEntry[]> {
  try {
    return parseLog((await aiNotes().readText(notesPath(`${workspaceDir}/ai-use.md`))) ?? "");
  } catch {
    return [];
  }
}

// Both logs' entries, each use once, oldest first.
export async function readAiUse(assessment: AiUseAssessment): Promise<AiUseEntry[]> {
  const fromAppData = await readAppData(appDataLogPath(assessment.id)).then(parseAppDataLog, () => []);
  const fromVault = assessment.workspaceDir ? await readWorkspaceAiUse(assessment.workspaceDir) : [];
  const seen = new Set<string>();
  const out: AiUseEntry[] = [];
  for (const e of [...fromAppData, ...fromVault]) {
    const key = `${e.when}\u0000${e.model}\u0000${e.purpose.toLowerCase()}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(e);
  }
  return out.sort((a, b) => (a.when < b.when ? -1 : a.when > b.when ? 1 : 0));
}

// The statement.

export interface StatementAssessment {
  name?: string | null;
  // The unit's code; its display name comes from `unitName` when given, else the code as shown.
  unit?: string | null;
  unitName?: string | null;
}

export function listText(items: readonly string[]): string {
  if (items.length <= 1) return items.join("");
  return `${items.slice(0, -1).join(", ")} and ${items.at(-1)}`;
}

export function purposePhrase(purpose: string): string {
  let p = purpose.trim().replace(/[.!?;:,\s]+$/, "").replace(/^to /i, "");
  if (/^[A-Z][a-z]/.test(p) || /^A /.test(p)) p = p.charAt(0).toLowerCase() + p.slice(1);
  return p;
}

function datesText(whens: readonly string[]): string {
  const days: Date[] = [];
  const seen = new Set<string>();
  for (const w of whens) {
    const d = new Date(w);
    const key = `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
    if (seen.has(key)) continue;
    seen.add(key);
    days.push(d);
  }
  const years: { year: number; days: Date[] }[] = [];
  for (const d of days) {
    const group = years.find((y) => y.year === d.getFullYear());
    if (group) group.days.push(d);
    else years.push({ year: d.getFullYear(), days: [d] });
  }
  return listText(
    years.map(({ year, days: ds }) => {
      const oneMonth = ds.every((d) => d.getMonth() === ds[0].getMonth());
      const text = oneMonth ? `${listText(ds.map((d) => String(d.getDate())))} ${MONTHS[ds[0].getMonth()]}` : listText(ds.map((d) => `${d.getDate()} ${MONTHS[d.getMonth()]}`));
      return `${text} ${year}`;
    }),
  );
}

const byWhen = (entries: readonly AiUseEntry[]) => [...entries].sort((a, b) => (a.when < b.when ? -1 : a.when > b.when ? 1 : 0));

export function aiStatement(assessment: StatementAssessment, entries: readonly AiUseEntry[], options: { appendix?: boolean } = {}): string {
  if (entries.length === 0) return "";
  const sorted = byWhen(entries);
  const tools: { provider: ProviderId; models: string[] }[] = [];
  for (const e of sorted) {
    const provider = entryProvider(e);
    const tool = tools.find((t) => t.provider === provider);
    if (!tool) tools.push({ provider, models: [e.model] });
    else if (!tool.models.includes(e.model)) tool.models.push(e.model);
  }
  const toolTexts = tools.map(({ provider, models }) => {
    const t = aiUseTools[provider];
    const names = models.map((m) => {
      const shown = modelDisplayName(m);
      return shown === m ? m : `${shown} (${m})`;
    });
    return `${t.tool}, ${models.length > 1 ? "versions" : "version"} ${listText(names)}, published by ${t.publisher} (${t.url})`;
  });
  const groups: { phrase: string; whens: string[] }[] = [];
  for (const e of sorted) {
    const phrase = purposePhrase(e.purpose);
    const group = groups.find((g) => g.phrase.toLowerCase() === phrase.toLowerCase());
    if (group) group.whens.push(e.when);
    else groups.push({ phrase, whens: [e.when] });
  }
  let text = `I acknowledge the use of ${listText(toolTexts)}`;
  if (assessment.name) {
    text += `, in preparing ${assessment.name}`;
    if (assessment.unit) text += ` (${assessment.unitName || courseServices().displayCode(assessment.unit)})`;
  }
  text += `. I used ${tools.length > 1 ? "them" : "it"} ${listText(groups.map((g) => `to ${g.phrase} (${datesText(g.whens)})`))}.`;
  if (!options.appendix) return text;
  const lines = sorted.map((e, i) => {
    const d = new Date(e.when);
    let line = `${i + 1}. ${dayText(d)}, ${timeText(d)}. ${modelDisplayName(e.model)}: ${purposePhrase(e.purpose)}.`;
    if (e.excerpt) line += `\n   Excerpt: "${e.excerpt}"`;
    return line;
  });
  return `${text}\n\nAppendix: record of AI use\n\n${lines.join("\n")}`;
}

export const STATEMENT_HEAD = "# AI acknowledgement\n\n";
export const STATEMENT_START = "<!-- Tuvora writes the statement between this line and the end line. Anything you add outside them is kept. -->";
export const STATEMENT_END = "<!-- End of what Tuvora writes -->";

const block = (statement: string) => `${STATEMENT_START}\n${statement}\n${STATEMENT_END}`;

// The statement file's next text, or null when the student changed what Tuvora wrote.
export function statementFileText(existing: string | null, statement: string, earlier: readonly string[]): string | null {
  if (existing === null) return `${STATEMENT_HEAD}${block(statement)}\n`;
  const ours = (text: string) => text === statement || earlier.includes(text);
  const start = existing.indexOf(STATEMENT_START);
  const end = start < 0 ? -1 : existing.indexOf(STATEMENT_END, start + STATEMENT_START.length);
  if (start >= 0 && end >= 0) {
    const inner = existing
      .slice(start + STATEMENT_START.length, end)
      .replace(/^\n/, "")
      .replace(/\n$/, "");
    if (!ours(inner)) return null;
    return existing.slice(0, start) + block(statement) + existing.slice(end + STATEMENT_END.length);
  }
  if (existing.startsWith(STATEMENT_HEAD) && ours(existing.slice(STATEMENT_HEAD.length).replace(/\n$/, ""))) return `${STATEMENT_HEAD}${block(statement)}\n`;
  return null;
}

export interface StatementWritten {
  path: string;
  how: "written" | "updated" | "beside";
}

export async function writeAiStatement(workspaceDir: string, assessment: StatementAssessment, entries: readonly AiUseEntry[]): Promise<StatementWritten | null> {
  const statement = aiStatement(assessment, entries, { appendix: true });
  if (statement === "") return null;
  const sorted = byWhen(entries);
  const earlier = sorted.slice(0, -1).map((_, i) => aiStatement(assessment, sorted.slice(0, i + 1), { appendix: true }));
  const dir = workspaceDir.replace(/\/+$/, "");
  const notes = aiNotes();
  for (let n = 1; n <= 99; n++) {
    const path = notesPath(`${dir}/${n === 1 ? "ai-statement.md" : `ai-statement ${n}.md`}`);
    const done = await underFileLock(`notes:${path}`, async () => {
      const existing = await notes.readText(path);
      const next = statementFileText(existing, statement, earlier);
      if (next === null) return null;
      if (next !== existing) await notes.writeText(path, next);
      return { path, how: n > 1 ? "beside" : existing === null ? "written" : "updated" } as StatementWritten;
    });
    if (done) return done;
  }
  return null;
}

// Test support: forget the page's in-memory application-data files.
export function resetAiUseMemory(): void {
  memoryFiles.clear();
}
