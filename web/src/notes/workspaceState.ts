// The state file of an assessment workspace, read defensively: every member is normalised, and a
// member of the wrong shape takes its default.
import { cleanText } from "./frontmatter";

export const MAX_BRAINSTORM = 60_000;

export interface WorkspaceState {
  include: Record<string, boolean>;
  labels: Record<string, string>;
  self: Record<string, number | null>;
  markTarget: { kind: "draft" } | { kind: "file"; rel: string } | null;
  submission: string;
  deliverables: { id: string; text: string; done: boolean; source: "ai" | "manual" }[];
  outline: { id: string; title: string; target: number }[];
  brainstorm: string;
  tasks: { id: string; text: string; due: string; done: boolean }[];
}

export const EMPTY_STATE: Readonly<WorkspaceState> = Object.freeze({
  include: {},
  labels: {},
  self: {},
  markTarget: null,
  submission: "",
  deliverables: [],
  outline: [],
  brainstorm: "",
  tasks: [],
});

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
export const CRITERION_ID = /^[A-Za-z0-9_:.-]{1,80}$/;

// A path inside the workspace as the state may name it.
export function isSafeStatePath(value: unknown): value is string {
  return (
    typeof value === "string" &&
    value.length >= 1 &&
    value.length <= 400 &&
    !value.startsWith("/") &&
    !value.includes("\\") &&
    !CONTROL.test(value) &&
    value.split("/").every((s) => s !== "" && s !== "." && s !== "..")
  );
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown, max: number) => (typeof v === "string" ? cleanText(v, max) : "");
const list = (v: unknown, max: number) => (Array.isArray(v) ? v.filter(isRecord).slice(0, max) : []);
const hasText = (e: Record<string, unknown>, key: string) => typeof e.id === "string" && typeof e[key] === "string";

function mapOf<T>(value: unknown, keyOk: (k: string) => boolean, read: (v: unknown) => T | undefined): Record<string, T> {
  const out: Record<string, T> = {};
  if (!isRecord(value)) return out;
  for (const [k, v] of Object.entries(value)) {
    if (!keyOk(k)) continue;
    const r = read(v);
    if (r !== undefined) out[k] = r;
  }
  return out;
}

export function normaliseWorkspaceState(value: unknown): WorkspaceState {
  if (!isRecord(value)) return structuredClone(EMPTY_STATE) as WorkspaceState;
  const t = value.markTarget;
  const markTarget: WorkspaceState["markTarget"] =
    isRecord(t) && t.kind === "draft" ? { kind: "draft" } : isRecord(t) && t.kind === "file" && isSafeStatePath(t.rel) ? { kind: "file", rel: t.rel } : null;
  return {
    include: mapOf(value.include, isSafeStatePath, (v) => (typeof v === "boolean" ? v : undefined)),
    labels: mapOf(value.labels, isSafeStatePath, (v) => (typeof v === "string" ? cleanText(v, 40) : undefined)),
    self: mapOf(
      value.self,
      (k) => CRITERION_ID.test(k),
      (v) => (v === null ? null : typeof v === "number" && Number.isFinite(v) ? v : undefined),
    ),
    markTarget,
    submission: text(value.submission, 400),
    deliverables: list(value.deliverables, 50)
      .filter((e) => hasText(e, "text"))
      .map((e) => ({ id: text(e.id, 60), text: text(e.text, 400), done: e.done === true, source: e.source === "ai" ? "ai" : "manual" })),
    outline: list(value.outline, 60)
      .filter((e) => hasText(e, "title") || hasText(e, "text"))
      .map((e) => {
        const target = typeof e.target === "number" && Number.isFinite(e.target) ? Math.min(100_000, Math.max(0, Math.round(e.target))) : 0;
        return { id: text(e.id, 60), title: text(typeof e.title === "string" ? e.title : e.text, 200), target };
      }),
    brainstorm: typeof value.brainstorm === "string" ? value.brainstorm.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/g, " ").slice(0, MAX_BRAINSTORM) : "",
    tasks: list(value.tasks, 100)
      .filter((e) => hasText(e, "text"))
      .map((e) => ({
        id: text(e.id, 60),
        text: text(e.text, 400),
        due: typeof e.due === "string" && /^\d{4}-\d{2}-\d{2}$/.test(e.due) ? e.due : "",
        done: e.done === true,
      })),
  };
}

// Invalid JSON or a blank file reads as the empty state.
export function parseWorkspaceState(text: string): WorkspaceState {
  if (text.trim() === "") return normaliseWorkspaceState(null);
  try {
    return normaliseWorkspaceState(JSON.parse(text));
  } catch {
    return normaliseWorkspaceState(null);
  }
}

export function workspaceStateText(state: unknown): string {
  return JSON.stringify({ v: 1, ...normaliseWorkspaceState(state) }, null, 2) + "\n";
}
