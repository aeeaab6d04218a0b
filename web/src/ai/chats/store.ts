// The chats store: chat files in the notes folder's Chats folder, their artifacts files, and the
// rules for saving a running chat. Writes go through the notes layer, which marks the note index stale.
import { fs } from "../../shell";
import { readLocal, removeLocal, writeLocal } from "../../frame";
import { CHATS_DIR, WEMI_DIR, deleteNote, joinPath, saveNote } from "../../notes";
import {
  chatFileName,
  collapse,
  parseChatFile,
  searchChats,
  slugOf,
  summaryOf,
  validFolder,
  writeChatFile,
  type ChatRecord,
  type ChatSummary,
  type ChatTurn,
} from "./format";
import { ChatStoreError, incognito, refuseWhileIncognito, storeRoot } from "./incognito";
import { readOwnFile, removeOwnArtifacts, writeOwnFile } from "./ownFiles";

export const CARRIED_CHAT_KEY = "tuvora-assistant-carried-chat";
export const NAME_REQUIRED = "Give the chat a name";

const chatPath = (id: string) => `${CHATS_DIR}/${chatFileName(id)}`;
const idOfFile = (name: string) => name.replace(/\.md$/i, "");

type ChatFile = { name: string; size: number; mtime: number };

async function chatFiles(root: string): Promise<ChatFile[]> {
  try {
    const entries = await fs.readDir(joinPath(root, CHATS_DIR));
    return entries.filter((e) => e.isFile && !e.name.startsWith(".") && e.name.toLowerCase().endsWith(".md"));
  } catch {
    return [];
  }
}

type ReadChat = { record: ChatRecord; text: string; path: string };

// Chats read before, by full path, kept while the file's size and modification time stay the same:
// the list is read again after every save, and only changed files need reading.
const readCache = new Map<string, { size: number; mtime: number; chat: ReadChat }>();

async function readChatFiles(): Promise<ReadChat[]> {
  const root = await storeRoot();
  const files = await chatFiles(root);
  const results: (ReadChat | null)[] = new Array(files.length).fill(null);
  const seen = new Set<string>();
  let next = 0;
  const worker = async () => {
    while (next < files.length) {
      const i = next++;
      const { name, size, mtime } = files[i];
      const path = `${CHATS_DIR}/${name}`;
      const full = joinPath(root, path);
      seen.add(full);
      const cached = readCache.get(full);
      if (cached && cached.size === size && cached.mtime === mtime) {
        results[i] = cached.chat;
        continue;
      }
      try {
        const text = await fs.readTextFile(full);
        const chat = { record: parseChatFile(idOfFile(name), text), text, path };
        readCache.set(full, { size, mtime, chat });
        results[i] = chat;
      } catch {
        readCache.delete(full);
      }
    }
  };
  // The plug-in answers reads side by side, and a round trip costs more than a read: all at once.
  await Promise.all(Array.from({ length: Math.max(1, files.length) }, worker));
  for (const key of readCache.keys()) if (key.startsWith(`${joinPath(root, CHATS_DIR)}/`) && !seen.has(key)) readCache.delete(key);
  const ok = results.filter((r): r is ReadChat => r !== null);
  return ok.sort((a, b) => (a.record.updated < b.record.updated ? 1 : a.record.updated > b.record.updated ? -1 : 0));
}

export async function listChats(): Promise<ChatSummary[]> {
  return (await readChatFiles()).map((c) => summaryOf(c.record, c.path));
}

export async function readChat(id: string): Promise<ChatRecord> {
  const root = await storeRoot();
  return parseChatFile(id, await fs.readTextFile(joinPath(root, chatPath(id))));
}

export async function saveChat(record: ChatRecord): Promise<string> {
  refuseWhileIncognito();
  await storeRoot();
  return (await saveNote(chatPath(record.id), writeChatFile(record))).path;
}

export async function deleteChat(id: string): Promise<void> {
  refuseWhileIncognito();
  await storeRoot();
  await deleteNote(chatPath(id));
}

// Every chat whose title, units or first words hold all the words, then every other chat whose whole
// file does, each group in list order.
export async function searchChatsDeep(query: string): Promise<ChatSummary[]> {
  const files = await readChatFiles();
  const list = files.map((c) => summaryOf(c.record, c.path));
  const quick = searchChats(list, query);
  const q = collapse(query).toLowerCase();
  if (q.length < 2) return quick;
  const words = q.split(" ");
  const seen = new Set(quick.map((c) => c.id));
  const deep = files.filter((c) => !seen.has(c.record.id) && words.every((w) => c.text.toLowerCase().includes(w)));
  return [...quick, ...deep.map((c) => summaryOf(c.record, c.path))];
}

export function chatName(name: string): string {
  const clean = collapse(name).slice(0, 80).trim();
  if (clean === "") throw new ChatStoreError(NAME_REQUIRED);
  return clean;
}

export async function renameChat(id: string, name: string): Promise<ChatRecord> {
  const title = chatName(name);
  const record = { ...(await readChat(id)), title, named: true };
  await saveChat(record);
  return record;
}

export async function pinChat(id: string, pinned: boolean): Promise<ChatRecord> {
  const record = { ...(await readChat(id)), pinned };
  await saveChat(record);
  return record;
}

// Artifacts.
export const ARTIFACT_KINDS: readonly string[] = ["document", "table", "code", "flashcards", "quiz", "study_plan", "page", "chart", "diagram"];

export interface ArtifactVersion {
  n: number;
  content: string;
  at: string;
  turn: number;
}

export interface Artifact {
  id: string;
  kind: string;
  title: string;
  language: string;
  versions: ArtifactVersion[];
}

export function artifactsPath(chatId: string, projectFolder: string | null): string {
  const folder = validFolder(projectFolder);
  const base = folder ? `${folder}/${WEMI_DIR}` : WEMI_DIR;
  return `${base}/Artifacts/${slugOf(chatId, 96)}.json`;
}

export function writeArtifactsFile(chatId: string, artifacts: readonly Artifact[]): string {
  return JSON.stringify({ v: 1, chat: chatId, artifacts }, null, 1) + "\n";
}

export function parseArtifactsFile(text: string, kinds: readonly string[] = ARTIFACT_KINDS): Artifact[] {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return [];
  }
  if (!data || typeof data !== "object" || Array.isArray(data)) return [];
  const list = (data as { artifacts?: unknown }).artifacts;
  if (!Array.isArray(list)) return [];
  const out: Artifact[] = [];
  for (const item of list) {
    if (out.length >= 24) break;
    if (!item || typeof item !== "object") continue;
    const a = item as Record<string, unknown>;
    if (typeof a.id !== "string" || !/^a\d{1,4}$/.test(a.id) || typeof a.kind !== "string" || !kinds.includes(a.kind)) continue;
    const raw = Array.isArray(a.versions) ? a.versions.slice(-20) : [];
    const versions: ArtifactVersion[] = [];
    raw.forEach((v, i) => {
      if (!v || typeof v !== "object") return;
      const r = v as Record<string, unknown>;
      if (typeof r.content !== "string" || r.content.length > 60_000) return;
      versions.push({
        n: typeof r.n === "number" && Number.isFinite(r.n) ? r.n : i + 1,
        content: r.content,
        at: typeof r.at === "string" ? r.at : "",
        turn: typeof r.turn === "number" && Number.isFinite(r.turn) ? r.turn : 0,
      });
    });
    if (versions.length === 0) continue;
    const title = collapse(typeof a.title === "string" ? a.title : "").slice(0, 120);
    out.push({
      id: a.id,
      kind: a.kind,
      title: title || "Untitled",
      language: (typeof a.language === "string" ? a.language : "").slice(0, 24),
      versions,
    });
  }
  return out;
}

export async function saveArtifacts(chatId: string, projectFolder: string | null, artifacts: readonly Artifact[]): Promise<void> {
  refuseWhileIncognito();
  if (artifacts.length === 0) return;
  await writeOwnFile(artifactsPath(chatId, projectFolder), writeArtifactsFile(chatId, artifacts));
}

export async function readArtifacts(chatId: string, projectFolder: string | null): Promise<Artifact[]> {
  const text = await readOwnFile(artifactsPath(chatId, projectFolder));
  return text === null ? [] : parseArtifactsFile(text);
}

// Removes a stored chat and its artifacts, under its project folder and at the root.
export async function removeChat(id: string, openProjectFolder: string | null = null): Promise<void> {
  refuseWhileIncognito();
  let folder: string | null = openProjectFolder;
  try {
    const stored = await readChat(id);
    folder = stored.projectFolder ?? folder;
  } catch {
    // A chat file that can't be read is still removed below.
  }
  await deleteChat(id);
  await removeOwnArtifacts(artifactsPath(id, folder));
  if (validFolder(folder)) await removeOwnArtifacts(artifactsPath(id, null));
}

// The chat carried over to the next start, to be distilled there.
export const carriedChat = () => readLocal(CARRIED_CHAT_KEY);
export const carryChat = (id: string) => writeLocal(CARRIED_CHAT_KEY, id);
export const dropCarriedChat = () => removeLocal(CARRIED_CHAT_KEY);

// What the running chat looks like to the saver.
export interface RunningChat {
  id: string;
  created: string;
  title: string;
  named: boolean;
  pinned: boolean;
  project: string | null;
  projectFolder: string | null;
  entries: readonly { role: string; text: string; kind?: string; attachments?: ChatTurn["attachments"] }[];
  artifacts?: readonly Artifact[];
}

export type SaveOutcome = "saved" | "unchanged" | "too-short" | "off-record";

// Saves a running chat only when it changed, and never once incognito touched it.
export class ChatSaver {
  private lastKey: string | null = null;
  private offRecordId: string | null = null;
  changed = false;

  constructor(
    private readonly deps: {
      autoTitle: (turns: ChatTurn[]) => string;
      units: (turns: ChatTurn[]) => string[];
      stripTags: (text: string) => string;
      now?: () => Date;
    },
  ) {}

  // Marks the chat as off the record: it stays unsaved until a new chat starts.
  markOffRecord(id: string): void {
    this.offRecordId = id;
    if (carriedChat() === id) dropCarriedChat();
  }

  offRecord(id: string): boolean {
    return this.offRecordId === id;
  }

  // A resumed chat counts as saved as it stands.
  remember(chat: RunningChat): void {
    const turns = turnsOf(chat, this.deps.stripTags);
    this.lastKey = saveKey(chat.id, turns);
  }

  reset(): void {
    this.lastKey = null;
    this.offRecordId = null;
    this.changed = false;
  }

  async save(chat: RunningChat): Promise<{ outcome: SaveOutcome; record?: ChatRecord }> {
    const turns = turnsOf(chat, this.deps.stripTags);
    if (turns.length < 2) return { outcome: "too-short" };
    const key = saveKey(chat.id, turns);
    if (key === this.lastKey) return { outcome: "unchanged" };
    if (incognito()) this.markOffRecord(chat.id);
    if (this.offRecordId === chat.id) return { outcome: "off-record" };
    this.lastKey = key;
    this.changed = true;
    const record: ChatRecord = {
      id: chat.id,
      title: chat.named ? chat.title : this.deps.autoTitle(turns),
      units: this.deps.units(turns),
      created: chat.created,
      updated: (this.deps.now?.() ?? new Date()).toISOString(),
      turns,
      project: chat.project,
      projectFolder: chat.projectFolder,
      pinned: chat.pinned,
      named: chat.named,
    };
    await saveChat(record);
    if (chat.artifacts && chat.artifacts.length > 0) await saveArtifacts(chat.id, chat.projectFolder, chat.artifacts);
    carryChat(chat.id);
    return { outcome: "saved", record };
  }
}

// The turns of a running chat that a chat file keeps: questions and answers with text or files.
export function turnsOf(chat: Pick<RunningChat, "entries">, stripTags: (text: string) => string): ChatTurn[] {
  const out: ChatTurn[] = [];
  for (const e of chat.entries) {
    if (e.role !== "user" && e.role !== "assistant") continue;
    if (e.kind && e.kind !== "message") continue;
    if (e.role === "assistant") {
      const text = stripTags(e.text ?? "");
      if (text.trim() !== "") out.push({ role: "assistant", text });
    } else {
      const refs = e.attachments ?? [];
      if ((e.text ?? "").trim() !== "" || refs.length > 0) out.push(refs.length > 0 ? { role: "user", text: e.text, attachments: [...refs] } : { role: "user", text: e.text });
    }
  }
  return out;
}

export const saveKey = (id: string, turns: readonly ChatTurn[]) => `${id}|${turns.length}|${turns.length > 0 ? turns[turns.length - 1].text.length : 0}`;

export { incognito };
