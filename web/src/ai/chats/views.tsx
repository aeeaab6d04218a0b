// The Chats and Memory views (hosted by the Brain page and by Settings → Memory) and the Memory
// section of Settings: the incognito default, both views, export and clear.
import { useCallback, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { zipSync } from "fflate";
import { Button, Card, InlineConfirm, OnOff, SearchField, SettingsRow, setIncognitoDefault, useIncognitoDefault } from "../../frame";
import { CHATS_DIR, MEMORY_DIR, joinPath, NOTES_FOLDER_EVENT } from "../../notes";
import { dialog, fs } from "../../shell";
import { searchChats, type ChatSummary } from "./format";
import { incognito, onIncognitoChange, setIncognito, storeRoot, ChatStoreError, NO_FOLDER } from "./incognito";
import { editMemory, listMemories, removeMemory, type MemoryNote } from "./memory";
import { listChats, removeChat, searchChatsDeep } from "./store";

export const useIncognito = () => useSyncExternalStore(onIncognitoChange, incognito, () => false);

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const noFolder = (e: unknown) => e instanceof ChatStoreError && e.message === NO_FOLDER;

// "just now", "5 min ago", "3 h ago", "2 d ago", else "9 Mar".
export function chatWhen(iso: string, now: Date = new Date()): string {
  const then = new Date(iso);
  if (Number.isNaN(then.getTime())) return "";
  const ms = Math.max(0, now.getTime() - then.getTime());
  if (ms < 60_000) return "just now";
  if (ms < 3_600_000) return `${Math.round(ms / 60_000)} min ago`;
  if (ms < 86_400_000) return `${Math.round(ms / 3_600_000)} h ago`;
  if (ms < 7 * 86_400_000) return `${Math.round(ms / 86_400_000)} d ago`;
  return then.toLocaleDateString("en-AU", { day: "numeric", month: "short" });
}

type Load<T> = { state: "loading" } | { state: "no-folder" } | { state: "failed"; message: string } | { state: "ready"; items: T[] };

function useList<T>(read: () => Promise<T[]>): [Load<T>, () => void] {
  const [load, setLoad] = useState<Load<T>>({ state: "loading" });
  const reload = useCallback(() => {
    read().then(
      (items) => setLoad({ state: "ready", items }),
      (e: unknown) => setLoad(noFolder(e) ? { state: "no-folder" } : { state: "failed", message: message(e) }),
    );
  }, [read]);
  useEffect(() => {
    reload();
    window.addEventListener(NOTES_FOLDER_EVENT, reload);
    return () => window.removeEventListener(NOTES_FOLDER_EVENT, reload);
  }, [reload]);
  return [load, reload];
}

function Empty({ title, detail, children }: { title: string; detail: string; children?: React.ReactNode }) {
  return (
    <div className="memory-empty">
      <p className="type-body-strong">{title}</p>
      <p className="type-small">{detail}</p>
      {children}
    </div>
  );
}

// What a list shows without a notes folder or after a failed read; null when it has its items.
function Unavailable<T>(load: Load<T>, reload: () => void, texts: { noFolder: [string, string]; failed: string }) {
  if (load.state === "no-folder") return <Empty title={texts.noFolder[0]} detail={texts.noFolder[1]} />;
  if (load.state !== "failed") return null;
  return (
    <Empty title={texts.failed} detail={load.message}>
      <Button size="sm" variant="outline" onClick={reload}>
        Retry
      </Button>
    </Empty>
  );
}

export interface ChatsViewProps {
  // The open chat's id, for ", open now"; Resume shows only where the assistant can take a chat up.
  openChatId?: string | null;
  onResume?: (id: string) => void;
}

export function ChatsView({ openChatId = null, onResume }: ChatsViewProps) {
  const [load, reload] = useList(listChats);
  const incog = useIncognito();
  const [query, setQuery] = useState("");
  const [deep, setDeep] = useState<ChatSummary[] | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    setDeep(null);
    if (query.replace(/\s+/g, " ").trim().length < 2) return;
    const q = query;
    // A search still reading when the query changes answers for a query no longer shown.
    let live = true;
    const timer = setTimeout(() => {
      searchChatsDeep(q).then(
        (found) => live && setDeep(found),
        () => live && setDeep(null),
      );
    }, 250);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query]);

  const unavailable = Unavailable(load, reload, {
    noFolder: ["No chats yet", "Choose your notes folder in Settings to keep your chat history."],
    failed: "Chat history could not be read",
  });
  if (unavailable) return unavailable;
  const all = load.state === "ready" ? load.items : [];
  const shown = deep ?? searchChats(all, query);
  const searching = query.replace(/\s+/g, " ").trim().length >= 2;
  const status = incog ? "Incognito is on, so nothing from this chat reaches your notes." : "Chats are saved to Chats in your notes folder and can be distilled to one memory note.";

  const remove = async (id: string) => {
    setError(null);
    try {
      await removeChat(id);
      setAsking(null);
      setDeep(null);
      reload();
    } catch (e) {
      setError(message(e));
    }
  };

  return (
    <Card title="All chats" meta={searching ? `${shown.length} of ${all.length}` : String(all.length)} className="memory-card" aria-label="All chats">
      <p className="type-small memory-status">{status}</p>
      <SearchField value={query} onChange={setQuery} onClear={() => setQuery("")} placeholder="Search your chats" label="Search your chats" />
      {incog && <p className="type-small">Deleting is also a change to your vault, so it waits until incognito is off.</p>}
      {error && <p className="type-small memory-error">{error}</p>}
      {onResume && !searching && all[0] && (
        <section className="memory-pickup" aria-label="Pick up where you left off">
          <p className="type-label">Pick up where you left off</p>
          <p className="type-body-strong">{all[0].title}</p>
          <p className="type-small memory-preview">{all[0].preview}</p>
          <p className="type-small">
            {all[0].turns} messages, {chatWhen(all[0].updated)}
            {all[0].id === openChatId ? ", open now" : ""}
          </p>
          <Button size="sm" variant="outline" onClick={() => onResume(all[0]!.id)}>
            Resume
          </Button>
        </section>
      )}
      {load.state === "ready" && all.length === 0 ? (
        <Empty title="No chats yet" detail="Ask Wemi something and the conversation is filed in Chats in your notes folder." />
      ) : shown.length === 0 && searching ? (
        <Empty title="No matches" detail="No chat matches that search." />
      ) : (
        <table className="memory-table">
          <thead>
            <tr>
              <th>Chat</th>
              <th>Unit</th>
              <th>Messages</th>
              <th>Updated</th>
              <th aria-label="Actions" />
            </tr>
          </thead>
          <tbody>
            {shown.map((c) => (
              <tr key={c.id} data-chat={c.id}>
                <td>
                  <p className="type-body-strong">{c.title}</p>
                  <p className="type-small memory-preview">{c.preview}</p>
                </td>
                <td>
                  {c.units.slice(0, 2).map((u) => (
                    <span key={u} className="memory-tag">
                      {u}
                    </span>
                  ))}
                </td>
                <td>{c.turns}</td>
                <td>
                  {chatWhen(c.updated)}
                  {c.id === openChatId ? ", open now" : ""}
                </td>
                <td className="memory-actions">
                  {asking === c.id ? (
                    <InlineConfirm question={`Delete “${c.title}”?`} confirmLabel="Delete" keepLabel="Keep" onConfirm={() => void remove(c.id)} onKeep={() => setAsking(null)} />
                  ) : (
                    <>
                      {onResume && (
                        <Button size="sm" variant="outline" onClick={() => onResume(c.id)}>
                          Resume
                        </Button>
                      )}
                      <Button size="sm" variant="ghost" disabled={incog} onClick={() => setAsking(c.id)}>
                        Delete
                      </Button>
                    </>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Card>
  );
}

const linesOf = (text: string) =>
  text
    .split("\n")
    .map((l) => l.replace(/^\s*[-*]\s*/, "").trim())
    .filter((l) => l !== "");

function MemoryItem({ note, cited, onChanged }: { note: MemoryNote; cited: boolean; onChanged: () => void }) {
  const incog = useIncognito();
  const [editing, setEditing] = useState(false);
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [topic, setTopic] = useState(note.topic);
  const [points, setPoints] = useState(note.established.join("\n"));
  const [threads, setThreads] = useState(note.openThreads.join("\n"));
  const cancel = () => {
    setTopic(note.topic);
    setPoints(note.established.join("\n"));
    setThreads(note.openThreads.join("\n"));
    setEditing(false);
  };
  const act = async (work: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
      setEditing(false);
      setAsking(false);
      onChanged();
    } catch (e) {
      setError(message(e));
    } finally {
      setBusy(false);
    }
  };
  const rows = (text: string, min: number, max: number) => Math.min(max, Math.max(min, text.split("\n").length));
  return (
    <li className="memory-note" data-memory={note.id}>
      {editing ? (
        <div className="memory-edit">
          <label className="field">
            <span className="type-label">Topic</span>
            <input className="input" value={topic} onChange={(e) => setTopic(e.target.value)} />
          </label>
          <label className="field">
            <span className="type-label">What was established</span>
            <textarea className="input" rows={rows(points, 3, 8)} value={points} onChange={(e) => setPoints(e.target.value)} />
          </label>
          <span className="type-small">One point per line, up to 7.</span>
          <label className="field">
            <span className="type-label">Open threads</span>
            <textarea className="input" rows={rows(threads, 2, 5)} value={threads} onChange={(e) => setThreads(e.target.value)} />
          </label>
          <span className="type-small">Up to 3.</span>
          <div className="memory-actions">
            <Button size="sm" variant="primary" disabled={busy || incog} onClick={() => void act(() => editMemory({ ...note, topic, established: linesOf(points), openThreads: linesOf(threads) }, new Date()))}>
              Save
            </Button>
            <Button size="sm" variant="ghost" onClick={cancel}>
              Cancel
            </Button>
          </div>
        </div>
      ) : (
        <>
          <p className="type-body-strong">{note.topic}</p>
          <p className="type-small">
            {note.units.map((u) => (
              <span key={u} className="memory-tag">
                {u}
              </span>
            ))}
            {cited && <span className="memory-tag">Cited in this chat</span>}
            {note.turns} turns
          </p>
          {note.established.length > 0 ? (
            <ul className="memory-points">
              {note.established.map((p) => (
                <li key={p}>{p}</li>
              ))}
            </ul>
          ) : (
            <p className="type-small">Nothing was settled in that conversation.</p>
          )}
          {note.openThreads.length > 0 && (
            <>
              <p className="type-label">Open threads</p>
              <ul className="memory-points">
                {note.openThreads.map((t) => (
                  <li key={t}>{t}</li>
                ))}
              </ul>
            </>
          )}
          <p className="type-small memory-id">{note.id}</p>
          {asking ? (
            <InlineConfirm question="Delete this memory?" confirmLabel="Delete" keepLabel="Keep" busy={busy} onConfirm={() => void act(() => removeMemory(note.id))} onKeep={() => setAsking(false)} />
          ) : (
            <div className="memory-actions">
              <Button size="sm" variant="outline" onClick={() => setEditing(true)}>
                Edit
              </Button>
              <Button size="sm" variant="ghost" onClick={() => setAsking(true)}>
                Delete
              </Button>
            </div>
          )}
        </>
      )}
      {error && <p className="type-small memory-error">{error}</p>}
    </li>
  );
}

export function MemoryView({ cited = [] }: { cited?: readonly string[] }) {
  const [load, reload] = useList(listMemories);
  const unavailable = Unavailable(load, reload, {
    noFolder: ["No memories yet", "Choose your notes folder in Settings to keep one memory note per conversation."],
    failed: "Memory could not be read",
  });
  if (unavailable) return unavailable;
  const notes = load.state === "ready" ? load.items : [];
  return (
    <Card title="Saved memories" meta={String(notes.length)} className="memory-card" aria-label="Saved memories">
      {load.state === "ready" && notes.length === 0 ? (
        <Empty title="No memories yet" detail="Distil a conversation above and it is filed in Memory in your notes folder." />
      ) : (
        <ul className="memory-list">
          {notes.map((n) => (
            <MemoryItem key={`${n.id}|${n.updated}`} note={n} cited={cited.includes(n.id)} onChanged={reload} />
          ))}
        </ul>
      )}
    </Card>
  );
}

// Every memory and chat note in one zip, in their folders.
export async function memoryZip(): Promise<Uint8Array> {
  const root = await storeRoot();
  const files: Record<string, Uint8Array> = {};
  for (const dir of [MEMORY_DIR, CHATS_DIR]) {
    const entries = await fs.readDir(joinPath(root, dir)).catch(() => []);
    for (const e of entries) {
      if (!e.isFile || e.name.startsWith(".") || !e.name.toLowerCase().endsWith(".md")) continue;
      files[`${dir}/${e.name}`] = await fs.readFile(joinPath(root, `${dir}/${e.name}`));
    }
  }
  return zipSync(files);
}

export async function exportMemory(): Promise<string | null> {
  const zip = await memoryZip();
  const path = await dialog.save({ title: "Export memory and chats", defaultPath: "Tuvora memory and chats.zip", filters: [{ name: "Zip", extensions: ["zip"] }] });
  if (!path) return null;
  await fs.writeFile(path, zip);
  return path;
}

export async function clearMemories(): Promise<number> {
  if (incognito()) throw new ChatStoreError("Incognito is on, so nothing is saved to your notes");
  const notes = await listMemories();
  for (const n of notes) await removeMemory(n.id);
  return notes.length;
}

function ExportAndClear({ onCleared }: { onCleared: () => void }) {
  const incog = useIncognito();
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const run = async (work: () => Promise<string | null>) => {
    setBusy(true);
    setNote(null);
    try {
      setNote(await work());
    } catch (e) {
      setNote(message(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title="Export and clear" className="memory-card">
      <SettingsRow
        label="Export"
        description="Your memory notes and chats as one zip file."
        control={() => (
          <Button size="sm" variant="outline" disabled={busy} onClick={() => void run(async () => ((await exportMemory()) ? "Exported." : null))}>
            Export
          </Button>
        )}
      />
      <SettingsRow
        label="Clear memory"
        description="Deletes every memory note. Chats stay."
        control={() => (
          <Button size="sm" variant="ghost" disabled={busy || incog} onClick={() => setAsking(true)}>
            Clear
          </Button>
        )}
      />
      {incog && <p className="type-small">Incognito is on, so nothing is saved to your notes</p>}
      {asking && (
        <InlineConfirm
          question="Delete every memory note?"
          detail="Wemi forgets what earlier chats settled. Your chats stay."
          confirmLabel="Clear"
          keepLabel="Keep"
          busy={busy}
          onConfirm={() =>
            void run(async () => {
              const n = await clearMemories();
              setAsking(false);
              onCleared();
              return n === 1 ? "Cleared 1 memory note." : `Cleared ${n} memory notes.`;
            })
          }
          onKeep={() => setAsking(false)}
        />
      )}
      {note && <p className="type-small memory-status">{note}</p>}
    </Card>
  );
}

function IncognitoDefault() {
  const on = useIncognitoDefault();
  const [said, setSaid] = useState<string | null>(null);
  return (
    <Card title="Incognito" className="memory-card">
      <SettingsRow
        label="Start in incognito"
        description="Chats in incognito are not saved to your notes folder and leave no memory."
        control={() => (
          <OnOff
            label="Start in incognito"
            size="sm"
            on={on}
            onChange={(next) => {
              setIncognitoDefault(next);
              if (next) setIncognito(true);
              setSaid(next ? "Tuvora will start in incognito. Incognito is on now." : "Tuvora will start with incognito off.");
            }}
          />
        )}
      />
      {said && (
        <p className="type-small memory-status" role="status">
          {said}
        </p>
      )}
    </Card>
  );
}

export interface MemorySectionProps extends ChatsViewProps {
  // The memory notes the open chat cites, and the card that distils it, once the assistant is there.
  cited?: readonly string[];
  distil?: ReactNode;
}

export function MemorySection({ openChatId = null, onResume, cited = [], distil }: MemorySectionProps = {}) {
  const [generation, setGeneration] = useState(0);
  return (
    <div className="memory-section">
      <IncognitoDefault />
      {distil}
      <MemoryView key={`m${generation}`} cited={cited} />
      <ChatsView openChatId={openChatId} {...(onResume ? { onResume } : {})} />
      <ExportAndClear onCleared={() => setGeneration((g) => g + 1)} />
    </div>
  );
}
