import { useEffect, useState, type DragEvent } from "react";
import { Button, useApp } from "../frame";
import { dialog, fs } from "../shell";
import { courseTree } from "./materials";
import { useWorkspace } from "./WorkspaceProvider";
import { CONTEXT_BUDGET, meterLines } from "./workspaceModel";

// The Files tab: the folder's files, which of them the assistant is sent, and the ways to add more
// (from disk, dropped, pasted, or from the unit's Canvas files).

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

// Pasting outside a text field adds what was pasted: files as they are, text as a Markdown file.
function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target instanceof HTMLTextAreaElement || (target instanceof HTMLInputElement && !["checkbox", "radio", "button", "submit"].includes(target.type));
}

export function usePasteIntoWorkspace(active: boolean): void {
  const ws = useWorkspace();
  const { addPastedText, addDroppedFiles } = ws;
  useEffect(() => {
    if (!active) return;
    const onPaste = (e: ClipboardEvent) => {
      if (isTextField(e.target) || !e.clipboardData) return;
      const files = [...e.clipboardData.files];
      const text = e.clipboardData.getData("text/plain");
      if (files.length === 0 && text.trim() === "") return;
      e.preventDefault();
      if (files.length > 0) void readDropped(files).then((list) => addDroppedFiles(list));
      else void addPastedText(text);
    };
    // The web view offers Paste outside editable places only when the page asks for it first.
    const onBeforePaste = (e: Event) => {
      if (!isTextField(e.target)) e.preventDefault();
    };
    document.addEventListener("paste", onPaste);
    document.addEventListener("beforepaste", onBeforePaste);
    return () => {
      document.removeEventListener("paste", onPaste);
      document.removeEventListener("beforepaste", onBeforePaste);
    };
  }, [active, addPastedText, addDroppedFiles]);
}

async function readDropped(files: readonly File[]): Promise<{ name: string; bytes: Uint8Array }[]> {
  return Promise.all(files.map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
}

export function ContextMeter() {
  const { meter } = useWorkspace();
  const fill = Math.min(1, meter.tokens / CONTEXT_BUDGET);
  return (
    <div className="workspace-meter" data-level={meter.level}>
      <div className="workspace-meter-bar" role="meter" aria-label="Sent with each question" aria-valuemin={0} aria-valuemax={CONTEXT_BUDGET} aria-valuenow={meter.tokens}>
        <span style={{ width: `${(fill * 100).toFixed(1)}%` }} />
      </div>
      {meterLines(meter).map((line) => (
        <p key={line} className="type-small workspace-meter-line">
          {line}
        </p>
      ))}
    </div>
  );
}

function CanvasFiles({ unit, onDone }: { unit: string; onDone: () => void }) {
  const ws = useWorkspace();
  const [files, setFiles] = useState<{ fileId: string; title: string; module: string }[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    courseTree(unit)
      .then((tree) => {
        const seen = new Set<string>();
        const out: { fileId: string; title: string; module: string }[] = [];
        for (const m of tree.modules)
          for (const item of m.items)
            for (const fileId of item.fileIds) {
              if (seen.has(fileId)) continue;
              seen.add(fileId);
              out.push({ fileId, title: item.title, module: m.name });
            }
        if (live) setFiles(out);
      })
      .catch((e: unknown) => live && setError(message(e)));
    return () => {
      live = false;
    };
  }, [unit]);
  const add = async (f: { fileId: string; title: string }) => {
    setBusy(f.fileId);
    await ws.addCanvasFile(f.fileId, f.title);
    setBusy(null);
    onDone();
  };
  if (error) return <p className="type-small">{error}</p>;
  if (!files) return <p className="type-small" aria-busy="true">Reading the unit's Canvas files</p>;
  if (files.length === 0) return <p className="type-small">This unit has no files on Canvas.</p>;
  return (
    <ul className="workspace-canvas-files" aria-label="Canvas files">
      {files.map((f) => (
        <li key={f.fileId} className="type-small">
          <span>
            {f.title} <span className="workspace-muted">{f.module}</span>
          </span>
          <Button variant="outline" size="sm" disabled={busy !== null} onClick={() => void add(f)}>
            {busy === f.fileId ? "Adding" : "Add"}
          </Button>
        </li>
      ))}
    </ul>
  );
}

export function FilesTab() {
  const app = useApp();
  const ws = useWorkspace();
  const [adding, setAdding] = useState(false);
  const [fromCanvas, setFromCanvas] = useState(false);
  const linked = !!ws.workspace.canvasCourseId || app.units.some((u) => u.code === ws.workspace.unit && u.courseId);

  // Files chosen on disk are copied into files/ under a free name; nothing there is replaced.
  const addFromDisk = async () => {
    if (adding) return;
    const picked = await dialog.open({ multiple: true, title: "Choose files to add" }).catch((e: unknown) => {
      app.toast(message(e));
      return null;
    });
    if (!picked || picked.length === 0) return;
    setAdding(true);
    const read: { name: string; bytes: Uint8Array }[] = [];
    const failed: string[] = [];
    for (const full of picked) {
      const name = full.split("/").pop() || full;
      try {
        read.push({ name, bytes: await fs.readFile(full) });
      } catch (e) {
        failed.push(`Could not add ${name}: ${message(e)}`);
      }
    }
    await ws.addDroppedFiles(read, failed);
    setAdding(false);
  };
  const onDrop = (e: DragEvent) => {
    if (e.dataTransfer.files.length === 0) return;
    e.preventDefault();
    void readDropped([...e.dataTransfer.files]).then((list) => ws.addDroppedFiles(list));
  };
  const base = ws.workspace.dir.length + 1;
  return (
    <section aria-label="Your files" onDragOver={(e) => e.preventDefault()} onDrop={onDrop}>
      <ContextMeter />
      {ws.files.length === 0 ? (
        <p className="type-body">No files here yet.</p>
      ) : (
        <ul className="workspace-files">
          {ws.files.map((f) => {
            const rel = f.path.slice(base);
            return (
              <li key={f.path} className="type-small" data-rel={rel}>
                <label className="workspace-file-include">
                  <input type="checkbox" checked={f.include} onChange={(e) => ws.setFileInclude(f.rel, e.target.checked)} aria-label={`Send ${rel} with each question`} />
                  <span className="workspace-file-name">{rel}</span>
                </label>
                <input
                  className="input workspace-file-label"
                  value={f.label}
                  maxLength={40}
                  placeholder="Label"
                  aria-label={`Label for ${rel}`}
                  onChange={(e) => ws.setFileLabel(f.rel, e.target.value)}
                />
                <span className="num workspace-muted" data-extraction={f.extraction}>
                  {f.extraction === "pending" ? "Reading" : f.extraction === "failed" ? "Not read" : f.extraction === "done" ? `${f.chars.toLocaleString()} characters` : ""}
                </span>
                {(f.include || f.label) && (
                  <button type="button" className="link-button" onClick={() => ws.removeFile(f.rel)}>
                    Remove
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      <div className="deadlines-drawer-actions">
        <Button variant="outline" size="sm" disabled={adding} onClick={() => void addFromDisk()}>
          Add files
        </Button>
        {linked && (
          <Button variant="outline" size="sm" aria-expanded={fromCanvas} onClick={() => setFromCanvas((v) => !v)}>
            From Canvas
          </Button>
        )}
      </div>
      <p className="type-small workspace-muted">Drop files here, or paste text anywhere outside a text box to keep it as a note in files/.</p>
      {fromCanvas && <CanvasFiles unit={ws.workspace.unit} onDone={() => setFromCanvas(false)} />}
    </section>
  );
}
