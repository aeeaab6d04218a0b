// The Library section: shelves on the left, the shelf's notes in the middle, the open note on the
// right, and the quick-capture line above.
import { useEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useSearchParams } from "react-router";
import { useIncognito } from "../ai";
import { Button, courseServices, EmptyState, Markdown, readLocalJson, SearchField, Segmented, useApp, writeLocalJson } from "../frame";
import {
  captureTarget,
  captureToInbox,
  captureToUnit,
  kindsOf,
  ofKind,
  onShelf,
  orderNotes,
  parseShelf,
  searchIndex,
  shelfCounts,
  shelfParam,
  shelfTitle,
  SHELVES,
  splitFrontMatter,
  type LibraryNote,
  type ListOrder,
  type ShelfKey,
} from "../notes";
import type { LibraryData } from "./data";
import { useBrainPieces } from "./pieces";

export const INCOGNITO_NOTES = "Incognito is on, so notes can't be changed.";
const SEARCH_QUIET_MS = 200;
const SEARCH_LIMIT = 600;

const ORDERS: { value: ListOrder; label: string }[] = [
  { value: "newest", label: "Newest" },
  { value: "oldest", label: "Oldest" },
  { value: "az", label: "A to Z" },
];

// The search hits of the index, best first, once the query has been still for a moment.
function useSearch(data: LibraryData, query: string): string[] | null {
  const [hits, setHits] = useState<string[] | null>(null);
  useEffect(() => {
    const q = query.trim();
    if (q.length < 2) {
      setHits(null);
      return;
    }
    const timer = setTimeout(() => setHits(searchIndex(data.index, q, SEARCH_LIMIT).map((h) => h.path)), SEARCH_QUIET_MS);
    return () => clearTimeout(timer);
  }, [data, query]);
  return hits;
}

const sameShelf = (a: ShelfKey, b: ShelfKey) => shelfParam(a) === shelfParam(b);

function Shelves({ data, shelf, pick, units }: { data: LibraryData; shelf: ShelfKey; pick: (s: ShelfKey) => void; units: string[] }) {
  const counts = useMemo(() => shelfCounts(data.notes, units, Date.now()), [data, units]);
  const item = (key: ShelfKey, label: string, count: number, title?: string, depth = 0) => (
    <li key={shelfParam(key)}>
      <button
        type="button"
        className="brain-shelf"
        data-depth={depth}
        aria-current={sameShelf(key, shelf) ? "true" : undefined}
        title={title}
        onClick={() => pick(key)}
      >
        <span className="brain-shelf-name">{label}</span>
        <span className="brain-shelf-count num">{count}</span>
      </button>
    </li>
  );
  return (
    <nav className="brain-shelves" aria-label="Shelves">
      <ul>{counts.shelves.map((s) => item({ kind: "shelf", name: s.name }, s.title, s.count, s.description || undefined))}</ul>
      {counts.units.length > 0 && (
        <ul aria-label="Units">
          {counts.units.map((u) => [
            item({ kind: "unit", unit: u.unit }, u.unit, u.count),
            ...u.weeks.map((w) => item({ kind: "unit", unit: u.unit, week: w.week }, `Week ${String(w.week).padStart(2, "0")}`, w.count, undefined, 1)),
            ...u.parts.map((p) => item({ kind: "unit", unit: u.unit, part: p.part }, p.label, p.count, undefined, 1)),
          ])}
        </ul>
      )}
    </nav>
  );
}

function NoteRow({ note, open, onOpen }: { note: LibraryNote; open: boolean; onOpen: () => void }) {
  const place = [note.word, note.unit, note.week !== null ? `Week ${String(note.week).padStart(2, "0")}` : null].filter(Boolean).join(" · ");
  return (
    <li>
      <button type="button" className="brain-note" aria-current={open ? "true" : undefined} data-path={note.path} onClick={onOpen}>
        <span className="brain-note-title type-body-strong">{note.title}</span>
        <span className="brain-note-meta type-small">{place}</span>
        {note.snippet && <span className="brain-note-snippet type-small">{note.snippet}</span>}
      </button>
    </li>
  );
}

interface Folder {
  name: string;
  path: string;
  folders: Map<string, Folder>;
  notes: LibraryNote[];
}

function folderTree(notes: readonly LibraryNote[]): Folder {
  const root: Folder = { name: "", path: "", folders: new Map(), notes: [] };
  for (const n of notes) {
    const segments = n.path.split("/");
    let at = root;
    for (const s of segments.slice(0, -1)) {
      let next = at.folders.get(s);
      if (!next) at.folders.set(s, (next = { name: s, path: at.path ? `${at.path}/${s}` : s, folders: new Map(), notes: [] }));
      at = next;
    }
    at.notes.push(n);
  }
  return root;
}

function FolderView({ folder, openPath, open }: { folder: Folder; openPath: string | null; open: (path: string) => void }) {
  const folders = [...folder.folders.values()].sort((a, b) => a.name.localeCompare(b.name, "en", { numeric: true }));
  return (
    <ul className="brain-tree">
      {folders.map((f) => (
        <li key={f.path}>
          <details open>
            <summary className="brain-folder type-small">{f.name}</summary>
            <FolderView folder={f} openPath={openPath} open={open} />
          </details>
        </li>
      ))}
      {folder.notes.map((n) => (
        <NoteRow key={n.path} note={n} open={n.path === openPath} onOpen={() => open(n.path)} />
      ))}
    </ul>
  );
}

function PlainReader({ data, path }: { data: LibraryData; path: string }) {
  const record = data.index.notes.get(path);
  const note = data.notes.find((n) => n.path === path);
  if (!record || !note) return <EmptyState title="That note isn't in your notes" />;
  return (
    <article className="brain-reader-note" aria-label={note.title}>
      <p className="type-small brain-reader-meta">{[note.word, note.path].join(" · ")}</p>
      <Markdown source={splitFrontMatter(record.text).body} />
    </article>
  );
}

function QuickCapture({ shelf, reload }: { shelf: ShelfKey; reload: () => void }) {
  const { timetable, units, toast } = useApp();
  const incognito = useIncognito();
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const now = new Date();
  const onNow = courseServices().currentClass(timetable?.events ?? [], now)?.unit ?? null;
  const target = captureTarget({
    shelfUnit: shelf.kind === "unit" ? shelf.unit : null,
    classUnit: onNow && units.some((u) => u.code === onNow) ? onNow : null,
    incognito,
    hasFolder: true,
  });
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (text.trim() === "" || busy) return;
    if (target.to === "none") {
      toast(target.refusal);
      return;
    }
    setBusy(true);
    try {
      if (target.to === "unit") {
        await captureToUnit(target.unit, text);
        toast(`Saved to ${target.unit} notes`);
      } else {
        await captureToInbox(text);
        toast("Saved to Tuvora Inbox in your notes");
      }
      setText("");
      reload();
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : "";
      toast(target.to === "unit" ? message || "That line was kept here but not written to your notes folder" : message || "Could not capture that");
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="brain-capture" onSubmit={submit}>
      <input
        className="input"
        aria-label="Quick capture"
        placeholder="Quick capture: a thought, a question, a thing to look up"
        value={text}
        disabled={target.to === "none" && incognito}
        onChange={(e) => setText(e.target.value)}
      />
      <Button type="submit" size="sm" disabled={busy || text.trim() === "" || target.to === "none"}>
        Capture
      </Button>
      <p className="type-small brain-capture-hint">{target.hint}</p>
    </form>
  );
}

interface Widths {
  shelves: number;
  list: number;
}
const COLUMNS_KEY = "tuvora-library-columns";
const LIMITS = { shelves: [168, 380, 216], list: [240, 560, 296] } as const;
const clampWidth = (which: keyof Widths, value: number) => Math.min(LIMITS[which][1], Math.max(LIMITS[which][0], Math.round(value)));

function readWidths(): Widths {
  const stored = (readLocalJson(COLUMNS_KEY) ?? {}) as Partial<Record<keyof Widths, unknown>>;
  const pick = (which: keyof Widths) => {
    const value = stored[which];
    return typeof value === "number" && Number.isFinite(value) ? clampWidth(which, value) : LIMITS[which][2];
  };
  return { shelves: pick("shelves"), list: pick("list") };
}

function Divider({ which, widths, setWidths }: { which: keyof Widths; widths: Widths; setWidths: (w: Widths) => void }) {
  const drag = useRef<{ x: number; from: number } | null>(null);
  const set = (value: number, store: boolean) => {
    const next = { ...widths, [which]: clampWidth(which, value) };
    setWidths(next);
    if (store) writeLocalJson(COLUMNS_KEY, next);
  };
  const onKey = (e: KeyboardEvent) => {
    const step: Record<string, number> = { ArrowLeft: -16, ArrowRight: 16 };
    if (e.key in step) set(widths[which] + step[e.key], true);
    else if (e.key === "Home") set(LIMITS[which][0], true);
    else if (e.key === "End") set(LIMITS[which][1], true);
    else return;
    e.preventDefault();
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={which === "shelves" ? "Width of the shelves" : "Width of the list"}
      aria-valuenow={widths[which]}
      aria-valuemin={LIMITS[which][0]}
      aria-valuemax={LIMITS[which][1]}
      tabIndex={0}
      className="brain-divider"
      onKeyDown={onKey}
      onDoubleClick={() => set(LIMITS[which][2], true)}
      onPointerDown={(e: ReactPointerEvent) => {
        drag.current = { x: e.clientX, from: widths[which] };
        e.currentTarget.setPointerCapture(e.pointerId);
      }}
      onPointerMove={(e: ReactPointerEvent) => drag.current && set(drag.current.from + e.clientX - drag.current.x, false)}
      onPointerUp={(e: ReactPointerEvent) => {
        if (!drag.current) return;
        set(drag.current.from + e.clientX - drag.current.x, true);
        drag.current = null;
      }}
    />
  );
}

export function LibrarySection({ data, reload }: { data: LibraryData; reload: () => void }) {
  const { units } = useApp();
  const [params, setParams] = useSearchParams();
  const pieces = useBrainPieces();
  const incognito = useIncognito();
  const codes = useMemo(() => units.map((u) => u.code), [units]);
  const shelf = parseShelf(params.get("shelf"));
  const [query, setQuery] = useState("");
  const [order, setOrder] = useState<Exclude<ListOrder, "best"> | null>(null);
  const [kind, setKind] = useState<string | null>(null);
  const [folders, setFolders] = useState(false);
  const [widths, setWidths] = useState(readWidths);
  const hits = useSearch(data, query);
  const orders = hits ? [{ value: "best" as const, label: "Best match" }, ...ORDERS] : ORDERS;
  const full = params.get("full") === "1";

  const change = (patch: Record<string, string | null>) =>
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        for (const [k, v] of Object.entries(patch)) {
          if (v === null || v === "") next.delete(k);
          else next.set(k, v);
        }
        return next;
      },
      { replace: true },
    );

  const now = Date.now();
  const onThisShelf = useMemo(() => data.notes.filter((n) => onShelf(n, shelf, now)), [data, shelf, now]);
  const kinds = useMemo(() => kindsOf(onThisShelf), [onThisShelf]);
  const list = useMemo(() => {
    const kept = onThisShelf.filter((n) => ofKind(n, kind));
    if (hits) {
      const found = new Set(hits);
      const matching = kept.filter((n) => found.has(n.path));
      if (order === null) {
        const rank = new Map(hits.map((p, i) => [p, i]));
        return matching.sort((a, b) => rank.get(a.path)! - rank.get(b.path)!);
      }
      return orderNotes(matching, order);
    }
    return orderNotes(kept, order ?? "newest");
  }, [onThisShelf, kind, hits, order]);

  const asked = params.get("note");
  const openPath = asked && data.index.notes.has(asked) ? asked : (list.find((n) => n.shelf !== "wemi") ?? list[0])?.path ?? null;

  useEffect(() => {
    if (!full) return;
    const onKey = (e: globalThis.KeyboardEvent) => e.key === "Escape" && change({ full: null });
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const description = shelf.kind === "unit" ? shelfTitle(shelf) : SHELVES.find((s) => s.name === shelf.name)!.description || shelfTitle(shelf);
  const reader = openPath ? (
    pieces.Reader ? (
      <pieces.Reader path={openPath} full={full} reload={reload} />
    ) : (
      <PlainReader data={data} path={openPath} />
    )
  ) : null;
  if (full && reader) return <div className="brain-reader brain-reader-full">{reader}</div>;

  const empty = hits
    ? { title: "No matches", body: "Nothing on this shelf matches that search." }
    : shelf.kind === "shelf" && shelf.name === "sort"
      ? { title: "Nothing to sort", body: "Every note has a unit or a folder of its own. New notes with no unit show up here." }
      : { title: "Nothing on this shelf yet", body: undefined };

  return (
    <div className="brain-library" style={{ gridTemplateColumns: `${widths.shelves}px 6px ${widths.list}px 6px minmax(440px, 1fr)` }}>
      <Shelves data={data} shelf={shelf} units={codes} pick={(s) => change({ shelf: shelfParam(s) === "all" ? null : shelfParam(s), note: null })} />
      <Divider which="shelves" widths={widths} setWidths={setWidths} />
      <section className="brain-list" aria-label="Notes on this shelf">
        <QuickCapture shelf={shelf} reload={reload} />
        <p className="type-small brain-list-head num">{`${list.length} notes · ${description}`}</p>
        <div className="brain-list-tools">
          <SearchField value={query} onChange={setQuery} onClear={() => setQuery("")} label="Search this shelf" placeholder="Search this shelf" />
          <Segmented<ListOrder> size="sm" label="Order" options={orders} value={order ?? (hits ? "best" : "newest")} onChange={(v) => setOrder(v === "best" ? null : v)} />
          <label className="brain-kind type-small">
            <span>Kind of note</span>
            <select className="input" value={kind ?? ""} onChange={(e) => setKind(e.target.value || null)}>
              <option value="">All kinds</option>
              {kinds.map((k) => (
                <option key={k.word} value={k.word}>
                  {`${k.word} (${k.count})`}
                </option>
              ))}
            </select>
          </label>
          <Button size="sm" variant={folders ? "default" : "outline"} aria-pressed={folders} onClick={() => setFolders((f) => !f)}>
            Folders
          </Button>
          {(pieces.libraryActions ?? []).map(({ key, Component }) => (
            <Component key={key} shelf={shelf} notes={onThisShelf} incognito={incognito} reload={reload} />
          ))}
        </div>
        {list.length === 0 ? (
          <EmptyState title={empty.title} body={empty.body} />
        ) : folders ? (
          <FolderView folder={folderTree(list)} openPath={openPath} open={(path) => change({ note: path })} />
        ) : (
          <ul className="brain-notes">
            {list.map((n) => (
              <NoteRow key={n.path} note={n} open={n.path === openPath} onOpen={() => change({ note: n.path })} />
            ))}
          </ul>
        )}
      </section>
      <Divider which="list" widths={widths} setWidths={setWidths} />
      <section className="brain-reader" aria-label="Reader">
        {reader ?? <EmptyState title="Nothing open" body="Pick a note on the shelf and it opens here." />}
      </section>
    </div>
  );
}
