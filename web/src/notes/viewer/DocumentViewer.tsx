import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Button, Markdown, platformWording, Skeleton } from "../../frame";
import type { PDFDocumentProxy } from "../extract";
import { extensionOf } from "../kinds";
import { vaultReveal } from "./api";
import { clampPage, displayName, documentPageCount, openDocument, OPENABLE_EXTENSIONS, type DocumentSource, type OpenedDocument, type Sheet } from "./open";
import "./viewer.css";

export interface DocumentViewerProps {
  source: DocumentSource;
  page: number;
  onPage(page: number): void;
  onPageCount?(count: number | null): void;
  // Presenting fills the window; a caller may hold the flag itself.
  presenting?: boolean;
  onPresent?(presenting: boolean): void;
  // "full" has the counter, Present, Back and Next; "bare" leaves paging to the caller.
  chrome?: "full" | "bare";
  thumbnails?: boolean;
}

const MAX_CANVAS = 4096;
const THUMB_WIDTH = 132;
const THUMB_REACH = 8;
const MAX_ROWS = 2000;

const isPaged = (d: OpenedDocument) => d.kind === "pages" || (d.kind === "html" && (d.family === "slides" || d.pages.length > 1));
const isPresentable = (d: OpenedDocument) => d.kind === "pages" || (d.kind === "html" && d.family === "slides");

// Draws one PDF page on a canvas. A drawing still running when the page changes is cancelled.
function PdfCanvas({ doc, page, scaleFor, className }: { doc: PDFDocumentProxy; page: number; scaleFor: (w: number, h: number) => number; className?: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    let cancelled = false;
    let task: { cancel(): void; promise: Promise<void> } | null = null;
    (async () => {
      try {
        const p = await doc.getPage(page);
        if (cancelled || !canvas.current) return;
        const base = p.getViewport({ scale: 1 });
        const viewport = p.getViewport({ scale: scaleFor(base.width, base.height) });
        const el = canvas.current;
        el.width = Math.floor(viewport.width);
        el.height = Math.floor(viewport.height);
        el.style.aspectRatio = `${base.width} / ${base.height}`;
        const context = el.getContext("2d");
        if (!context) return;
        task = p.render({ canvasContext: context, canvas: el, viewport });
        await task.promise;
      } catch {
        // A page that fails to draw stays blank; the others still show.
      }
    })();
    return () => {
      cancelled = true;
      task?.cancel();
    };
  }, [doc, page, scaleFor]);
  return <canvas ref={canvas} className={className} data-page={page} />;
}

function useSize<T extends HTMLElement>(): [React.RefObject<T | null>, { width: number; height: number }] {
  const ref = useRef<T>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setSize({ width: entry.contentRect.width, height: entry.contentRect.height }));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, size];
}

// A preview page in a frame that may do nothing: no scripts, no forms, no links out, no referrer.
function HtmlPage({ doc, page, presenting }: { doc: Extract<OpenedDocument, { kind: "html" }>; page: number; presenting: boolean }) {
  const [box, size] = useSize<HTMLDivElement>();
  const html = doc.page(page);
  let frame: ReactNode;
  if (doc.family === "slides" && doc.width && doc.height) {
    const fit = presenting ? Math.min(size.width / doc.width, size.height / doc.height) : size.width / doc.width;
    const scale = fit > 0 ? fit : 1;
    frame = (
      <div className="doc-html-slide" style={{ width: doc.width * scale, height: doc.height * scale }}>
        <iframe
          title={`Slide ${page}`}
          sandbox=""
          referrerPolicy="no-referrer"
          srcDoc={html}
          style={{ width: doc.width, height: doc.height, transform: `scale(${scale})`, pointerEvents: "none" }}
        />
      </div>
    );
  } else if (doc.width) {
    const scale = size.width > 0 ? Math.min(size.width / doc.width, 1.5) : 1;
    frame = (
      <div className="doc-html-wide" style={{ width: doc.width * scale, height: "100%" }}>
        <iframe
          title={`Page ${page}`}
          sandbox=""
          referrerPolicy="no-referrer"
          srcDoc={html}
          style={{ width: doc.width, height: size.height > 0 ? size.height / scale : "100%", transform: `scale(${scale})` }}
        />
      </div>
    );
  } else {
    frame = <iframe className="doc-html-fill" title={`Page ${page}`} sandbox="" referrerPolicy="no-referrer" srcDoc={html} />;
  }
  return (
    <div ref={box} className="doc-html" data-family={doc.family}>
      {frame}
    </div>
  );
}

function SheetView({ sheets }: { sheets: Sheet[] }) {
  const [chosen, setChosen] = useState(0);
  const sheet = sheets[Math.min(chosen, sheets.length - 1)];
  const columns = Math.max(...sheet.rows.map((r) => r.length));
  const pad = (row: string[]) => Array.from({ length: columns }, (_, i) => row[i] ?? "");
  const rows = sheet.rows.length;
  return (
    <div className="doc-sheet">
      <div className="doc-sheet-head">
        <h3 className="type-label">Workbook</h3>
        <span className="type-small doc-muted">
          {rows === 1 ? "1 row" : `${rows} rows`}
          {rows >= MAX_ROWS ? ", cut short at the display limit" : ""}
        </span>
        {sheets.length > 1 ? (
          <label className="doc-sheet-pick type-small">
            Sheet{" "}
            <select value={chosen} onChange={(e) => setChosen(Number(e.target.value))}>
              {sheets.map((s, i) => (
                <option key={s.name} value={i}>
                  {s.name}
                </option>
              ))}
            </select>
          </label>
        ) : null}
      </div>
      <div className="doc-sheet-scroll">
        <table>
          <thead>
            <tr>
              {pad(sheet.rows[0]).map((c, i) => (
                <th key={i}>{c}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {sheet.rows.slice(1).map((row, r) => (
              <tr key={r}>
                {pad(row).map((c, i) => (
                  <td key={i}>{c}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

function NothingToShow({ source, why }: { source: DocumentSource; why: string }) {
  const [problem, setProblem] = useState<string | null>(null);
  const name = displayName(source);
  const path = "path" in source ? source.path : null;
  const act = (action: "open" | "reveal") => {
    if (!path) return;
    setProblem(null);
    vaultReveal(path, action).catch((e: unknown) => setProblem((e instanceof Error ? e.message : String(e ?? "")).trim() || "That did not open."));
  };
  return (
    <div className="doc-none">
      <p className="type-label">{name}</p>
      <p className="doc-muted">{why}</p>
      {path ? (
        <div className="doc-none-actions">
          {OPENABLE_EXTENSIONS.includes(extensionOf(name)) ? (
            <Button variant="secondary" size="sm" onClick={() => act("open")}>
              Open in default app
            </Button>
          ) : null}
          <Button variant="ghost" size="sm" onClick={() => act("reveal")}>
            {platformWording("Show in Finder")}
          </Button>
        </div>
      ) : null}
      {problem ? (
        <p className="doc-problem type-small" role="alert">
          {problem}
        </p>
      ) : null}
    </div>
  );
}

function caption(doc: OpenedDocument): string | null {
  if (doc.kind === "pages" && doc.via === "converter") return platformWording("Real pages, converted on this Mac.");
  if (doc.kind === "pages" && doc.via === "quicklook") return "The preview saved inside the file, as Quick Look shows it.";
  if (doc.kind === "html") {
    const base = platformWording("Quick Look's preview, rendered on this Mac as the Finder shows it.");
    if (doc.omitted === 1) return `${base} One picture was too large to include.`;
    if (doc.omitted > 1) return `${base} ${doc.omitted} pictures were too large to include.`;
    return base;
  }
  if (doc.kind === "text" && doc.truncated) return "Cut short at the display limit.";
  return null;
}

const THUMB_WORD = { slides: "Slide", sheet: "Sheet", document: "Page" } as const;

function Thumbnails({ doc, page, onPage }: { doc: OpenedDocument; page: number; onPage(n: number): void }) {
  const strip = useRef<HTMLDivElement>(null);
  useEffect(() => {
    strip.current?.querySelector<HTMLElement>('[aria-current="page"]')?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [page]);
  const thumbScale = useMemo(() => (w: number) => Math.max(0.05, THUMB_WIDTH / w), []);
  if (doc.kind === "pages") {
    return (
      <div ref={strip} className="doc-thumbs" aria-label="Pages">
        {Array.from({ length: doc.pages }, (_, i) => i + 1).map((n) => (
          <button key={n} type="button" className="doc-thumb" aria-label={`Page ${n}`} aria-current={n === page ? "page" : undefined} onClick={() => onPage(n)}>
            {Math.abs(n - page) <= THUMB_REACH ? <PdfCanvas doc={doc.doc} page={n} scaleFor={thumbScale} /> : <span className="doc-thumb-blank" />}
          </button>
        ))}
      </div>
    );
  }
  if (doc.kind === "html" && doc.pages.length > 1) {
    return (
      <div ref={strip} className="doc-thumbs" aria-label="Pages">
        {doc.pages.map((_, i) => (
          <button key={i} type="button" className="doc-thumb doc-thumb-word" aria-current={i + 1 === page ? "page" : undefined} onClick={() => onPage(i + 1)}>
            {doc.labels[i] || `${THUMB_WORD[doc.family]} ${i + 1}`}
          </button>
        ))}
      </div>
    );
  }
  return null;
}

const typing = (target: EventTarget | null) => {
  const el = target as HTMLElement | null;
  return !!el && (el.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName));
};

export function DocumentViewer({ source, page, onPage, onPageCount, presenting: held, onPresent, chrome = "full", thumbnails }: DocumentViewerProps) {
  const [opened, setOpened] = useState<OpenedDocument | null>(null);
  const [ownPresenting, setOwnPresenting] = useState(false);
  const presenting = held ?? ownPresenting;
  const setPresenting = (on: boolean) => {
    if (held === undefined) setOwnPresenting(on);
    onPresent?.(on);
  };
  const key = "path" in source ? `path:${source.path}` : `key:${source.key}`;
  useEffect(() => {
    let live = true;
    setOpened(null);
    void openDocument(source).then((d) => live && setOpened(d));
    return () => {
      live = false;
    };
    // The source is known by its path or key; a new object for the same document opens nothing new.
  }, [key]);

  const count = opened ? documentPageCount(opened) : null;
  const current = clampPage(page, count);
  useEffect(() => {
    if (!opened) return;
    onPageCount?.(count);
    if (current !== page) onPage(current);
  }, [opened, count]);

  const paged = !!opened && isPaged(opened);
  const presentable = !!opened && isPresentable(opened);
  const last = count ?? 1;

  const state = useRef({ current, last, paged, presentable, presenting });
  state.current = { current, last, paged, presentable, presenting };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (typing(e.target) || e.metaKey || e.ctrlKey || e.altKey) return;
      const s = state.current;
      const go = (n: number) => {
        e.preventDefault();
        onPage(Math.min(Math.max(n, 1), s.last));
      };
      if (e.key === "Escape" && s.presenting) {
        e.preventDefault();
        setPresenting(false);
      } else if ((e.key === "f" || e.key === "F") && s.presentable) {
        e.preventDefault();
        setPresenting(!s.presenting);
      } else if (!s.paged) {
        return;
      } else if (["ArrowLeft", "ArrowUp", "PageUp"].includes(e.key)) go(s.current - 1);
      else if (["ArrowRight", "ArrowDown", "PageDown"].includes(e.key)) go(s.current + 1);
      else if (e.key === "Home") go(1);
      else if (e.key === "End") go(s.last);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onPage, held]);

  const name = displayName(source);
  const label = paged
    ? `${name}, page ${current} of ${last}. Left and right arrows change page${presentable ? ", f presents, Escape leaves" : ""}.`
    : name;
  const pageScale = useMemo(
    () => (w: number, h: number) => {
      const ratio = Math.min(window.devicePixelRatio || 1, 2) * (presenting ? 2 : 1);
      return Math.max(0.2, Math.min(ratio, MAX_CANVAS / Math.max(w, h)));
    },
    [presenting],
  );

  let body: ReactNode;
  if (!opened) body = <Skeleton className="doc-placeholder" />;
  else if (opened.kind === "pages") body = <PdfCanvas className="doc-page" doc={opened.doc} page={current} scaleFor={pageScale} />;
  else if (opened.kind === "html") body = <HtmlPage doc={opened} page={current} presenting={presenting} />;
  else if (opened.kind === "image") body = <img className="doc-image" src={opened.url} alt={name} />;
  else if (opened.kind === "text") body = <Markdown className="doc-text" source={opened.markdown} />;
  else if (opened.kind === "sheet") body = <SheetView sheets={opened.sheets} />;
  else body = <NothingToShow source={source} why={opened.why} />;

  const showThumbs = opened && !presenting && (chrome === "full" || thumbnails);
  const note = opened ? caption(opened) : null;
  return (
    <section className="doc-viewer" data-presenting={presenting ? "" : undefined} data-kind={opened?.kind ?? "loading"} aria-label={label} tabIndex={-1}>
      {chrome === "full" && paged ? (
        <div className="doc-bar">
          <span className="doc-counter type-small" aria-live="polite">
            {current} / {last}
          </span>
          {presentable ? (
            <Button size="sm" variant="ghost" onClick={() => setPresenting(!presenting)} title="Escape leaves.">
              {presenting ? "Leave" : "Present"}
            </Button>
          ) : null}
          <Button size="sm" variant="ghost" disabled={current <= 1} onClick={() => onPage(current - 1)}>
            Back
          </Button>
          <Button size="sm" variant="ghost" disabled={current >= last} onClick={() => onPage(current + 1)}>
            Next
          </Button>
        </div>
      ) : null}
      <div className="doc-main">
        {showThumbs ? <Thumbnails doc={opened} page={current} onPage={onPage} /> : null}
        <div className="doc-stage">{body}</div>
      </div>
      {note && !presenting ? <p className="doc-caption type-small doc-muted">{note}</p> : null}
    </section>
  );
}

// The viewer with a button that stamps the current page or slide into the caller's notes.
export function StampableViewer({ onStamp, ...props }: DocumentViewerProps & { onStamp?(page: number, what: "slide" | "page"): void }) {
  const deck = ["pptx", "ppt", "key"].includes(extensionOf(displayName(props.source)));
  const what = deck ? "slide" : "page";
  const page = Math.max(1, Math.floor(props.page) || 1);
  return (
    <div className="doc-stampable">
      {onStamp ? (
        <div className="doc-stamp">
          <Button size="sm" variant="secondary" onClick={() => onStamp(page, what)}>
            {deck ? `Stamp slide ${page}` : `Stamp page ${page}`}
          </Button>
        </div>
      ) : null}
      <DocumentViewer {...props} />
    </div>
  );
}
