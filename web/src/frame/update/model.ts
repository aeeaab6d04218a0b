// The update model: one per page, changed only through `reduce`, which answers the same object when
// an action's condition does not hold or nothing would change, so listeners hear only real changes.

export type Phase = "idle" | "checking" | "up-to-date" | "available" | "downloading" | "ready" | "failed";

export type Failure =
  | "unsupported"
  | "unconfigured"
  | "unreachable"
  | "manifest"
  | "signature"
  | "interrupted"
  | "location"
  | "install"
  | "unknown";

export interface Release {
  version: string;
  currentVersion: string | null;
  notes: string | null;
}

export interface UpdateState {
  phase: Phase;
  release: Release | null;
  received: number;
  total: number | null;
  failure: Failure | null;
  error: string | null;
  dismissed: string | null;
  manual: boolean;
  updated: { version: string; notes: string | null } | null;
}

export type UpdateAction =
  | { type: "check"; manual: boolean }
  | { type: "found"; release: Release }
  | { type: "none" }
  | { type: "download" }
  | { type: "started"; total: number | null }
  | { type: "progress"; chunk: number }
  | { type: "ready" }
  | { type: "fail"; failure: Failure; error: string | null }
  | { type: "dismiss" }
  | { type: "updated"; version: string; notes: string | null };

export const initialUpdateState: UpdateState = {
  phase: "idle",
  release: null,
  received: 0,
  total: null,
  failure: null,
  error: null,
  dismissed: null,
  manual: false,
  updated: null,
};

export const canCheck = (s: UpdateState) => s.phase !== "checking" && s.phase !== "downloading" && s.phase !== "ready";
export const canDownload = (s: UpdateState) =>
  s.phase === "available" || (s.phase === "failed" && s.release !== null && s.failure !== "signature");
export const canRestart = (s: UpdateState) => s.phase === "ready";

// What a dismissal refers to: the banner's subject, so a new subject shows the banner again.
export function bannerKey(s: UpdateState): string | null {
  let key: string | null = null;
  if ((s.phase === "available" || s.phase === "downloading") && s.release) key = `pending:${s.release.version}`;
  else if (s.phase === "ready" && s.release) key = `ready:${s.release.version}`;
  else if (s.phase === "failed" && s.manual) key = `failed:${s.failure ?? "unknown"}:${s.release?.version ?? ""}`;
  if (key === null && s.updated) key = `updated:${s.updated.version}`;
  return key;
}

export function showBanner(s: UpdateState): boolean {
  const key = bannerKey(s);
  return key !== null && key !== s.dismissed;
}

export type BannerState = "updated" | "failed" | "ready" | "downloading" | "available";

export function bannerState(s: UpdateState): BannerState {
  const key = bannerKey(s) ?? "";
  if (key.startsWith("updated:")) return "updated";
  if (key.startsWith("failed:")) return "failed";
  if (key.startsWith("ready:")) return "ready";
  return s.phase === "downloading" ? "downloading" : "available";
}

const cleared = { failure: null, error: null } as const;

function next(s: UpdateState, a: UpdateAction): UpdateState {
  switch (a.type) {
    case "check":
      return canCheck(s) ? { ...s, phase: "checking", ...cleared, received: 0, total: null, manual: a.manual } : s;
    case "found":
      return s.phase === "checking"
        ? { ...s, phase: "available", release: a.release, received: 0, total: null, ...cleared }
        : s;
    case "none":
      return s.phase === "checking" ? { ...s, phase: "up-to-date", release: null, received: 0, total: null, ...cleared } : s;
    case "download":
      return canDownload(s) ? { ...s, phase: "downloading", received: 0, total: null, ...cleared, manual: true } : s;
    case "started":
      return s.phase === "downloading" ? { ...s, total: a.total } : s;
    case "progress":
      return s.phase === "downloading" ? { ...s, received: s.received + Math.max(0, a.chunk) } : s;
    case "ready":
      return s.phase === "downloading" ? { ...s, phase: "ready", ...cleared } : s;
    case "fail":
      return { ...s, phase: "failed", failure: a.failure, error: a.error };
    case "dismiss": {
      const key = bannerKey(s);
      return key !== null ? { ...s, dismissed: key } : s;
    }
    case "updated":
      return s.updated?.version === a.version ? s : { ...s, updated: { version: a.version, notes: a.notes } };
  }
}

function same(a: UpdateState, b: UpdateState): boolean {
  return (Object.keys(a) as (keyof UpdateState)[]).every((k) => a[k] === b[k]);
}

export function reduce(s: UpdateState, a: UpdateAction): UpdateState {
  const n = next(s, a);
  return n === s || same(n, s) ? s : n;
}
