import {
  CANVAS_BASE_EVENT,
  isDesktopShell,
  localDay,
  parseDay,
  readLocal,
  readSettings,
  subscribers,
  suggestedTokenExpiry,
  tokenExpiry,
  writeLocal,
  writeSetting,
  type TokenExpiry,
} from "../frame";
import { haptic, invoke, secretDelete, secretSet } from "../shell";
import { accountUniversity, changeAccountUniversity } from "./api";
import { canvasError, canvasSiteUrl, canvasSnapshot, clearCanvasCache, isObject, pagedRead, type CanvasSite } from "./canvas";
import { isUniversityId } from "./universities";

// Connecting Canvas: the site, the token (straight into the keyring; only the native proxy reads
// it), the token's expiry with its reminder, and the advice for each kind of Canvas failure.

export interface Fix {
  title: string;
  body: string;
  next?: "retry" | "both";
}

export class CanvasFix extends Error {
  constructor(readonly fix: Fix) {
    super(fix.title);
    this.name = "CanvasFix";
  }
}

export const TOKEN_MAX_DAYS = 90;
export const REMIND_DAYS = 7;
export const BANNER_HIDDEN_KEY = "tuvora.canvas-token.notice-hidden";

// Advice, first match wins.
const rejected = (m: string) => /\b401\b/.test(m) || /rejected/i.test(m);

export function adviceFor(error: unknown, context: "saved" | "pasted"): Fix {
  const m = canvasError(error).message;
  if (rejected(m))
    return context === "pasted"
      ? {
          title: "Canvas didn't accept this token.",
          body: "Check Your university above is the one whose Canvas made it. If it is, the token may have been copied short: copy the whole token from Canvas, or make a new one, and paste it here.",
        }
      : {
          title: "Your Canvas token has expired.",
          body: "Canvas tokens last 90 days at most, and this one has stopped working. Make a new one in Canvas and paste it here; it takes about a minute.",
        };
  if (m.includes("Add your Canvas token")) return { title: "No Canvas token is saved.", body: "Connect Canvas with an access token from your Canvas settings." };
  if (/couldn't reach|timed out|connection|dns/i.test(m))
    return { title: "Couldn't reach Canvas.", body: "Check your internet, then sync again. What was already synced stays on this Mac.", next: "retry" };
  if (/\b(?:500|502|503|504)\b/.test(m)) return { title: "Canvas is having trouble right now.", body: "Sync again in a few minutes.", next: "retry" };
  return { title: "Canvas sync didn't finish.", body: "Sync again. If it keeps failing, replace your token.", next: "both" };
}

export const isRejection = (error: unknown) => rejected(canvasError(error).message);

// The course data provider's refresh, once it is installed; until then a connect or a sync
// changes only what this module keeps.
let providerRefresh: () => Promise<void> | void = () => {};
export function installCanvasRefresh(refresh: () => Promise<void> | void): () => void {
  const previous = providerRefresh;
  providerRefresh = refresh;
  return () => {
    providerRefresh = previous;
  };
}
export const refreshCourseData = async () => {
  try {
    await providerRefresh();
  } catch {
    // The provider words its own failures.
  }
};

// Expiry.

const expiryWatch = subscribers();
let expiryMemo: { value: string | null } | null = null;

export async function readTokenExpiry(): Promise<string | null> {
  if (expiryMemo) return expiryMemo.value;
  if (!isDesktopShell()) return null;
  try {
    const value = (await readSettings()).canvasTokenExpires || null;
    expiryMemo = { value };
    return value;
  } catch {
    return null;
  }
}

export const knownTokenExpiry = () => expiryMemo?.value ?? null;
export const subscribeTokenExpiry = expiryWatch.subscribe;

export async function writeTokenExpiry(date: string | null): Promise<void> {
  await writeSetting("canvasTokenExpires", date ?? "");
  expiryMemo = { value: date };
  expiryWatch.notify();
}

export function forgetTokenExpiry(): void {
  expiryMemo = null;
}

export { tokenExpiry, type TokenExpiry };

export const latestExpiry = (now: Date) => suggestedTokenExpiry(now);

// A typed expiry date: null when it is fine (empty clears it), else the problem.
export function expiryProblem(typed: string, now: Date): string | null {
  const t = typed.trim();
  if (t === "") return null;
  const date = parseDay(t);
  if (!date) return "That isn't a date.";
  const latest = suggestedTokenExpiry(now);
  if (t > latest) return `Canvas allows 90 days at most, so it can't be later than ${dateText(parseDay(latest)!, now)}.`;
  return null;
}

export const dayCountText = (days: number) => (days <= 0 ? "today" : days === 1 ? "tomorrow" : `in ${days} days`);

const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function dateText(date: Date, now: Date): string {
  const base = `${WEEKDAYS[date.getDay()]} ${date.getDate()} ${MONTHS[date.getMonth()]}`;
  return date.getFullYear() === now.getFullYear() ? base : `${base} ${date.getFullYear()}`;
}

export function expiryCardText(stored: string | null, now: Date): string | null {
  const state = tokenExpiry(stored, now);
  const date = parseDay(stored);
  if (state.kind === "ok") return `token expires ${dateText(date!, now)}`;
  if (state.kind === "soon") return `token expires ${dayCountText(state.days)}`;
  if (state.kind === "expired") return `token expired ${dateText(date!, now)}`;
  return null;
}

// The reminder a week before: what to post, or null.
export function tokenReminder(stored: string | null, now: Date): { id: string; title: string; body: string; now: number } | null {
  const state = tokenExpiry(stored, now);
  if (state.kind !== "soon") return null;
  return {
    id: `canvas-token:${stored}`,
    title: `Your Canvas token expires ${dayCountText(state.days)}`,
    body: "Make a new one in Tuvora before then and Canvas keeps syncing. It takes about a minute.",
    now: now.getHours() * 60 + now.getMinutes(),
  };
}

export async function notifyTokenReminder(configured: boolean, now = new Date()): Promise<boolean> {
  if (!configured || !isDesktopShell()) return false;
  const reminder = tokenReminder(await readTokenExpiry(), now);
  if (!reminder) return false;
  try {
    return (await invoke<boolean>("wemi_notify", reminder)) === true;
  } catch {
    return false;
  }
}

// The banner on the main screens: shown for an expired or refused token, or a week before expiry
// unless the student said "Not now" today.
export interface Banner {
  expired: boolean;
  title: string;
  body: string;
}

export function tokenBanner(stored: string | null, providerError: string | null, now: Date): Banner | null {
  const state = tokenExpiry(stored, now);
  if (state.kind === "expired" || (providerError !== null && rejected(providerError)))
    return { expired: true, title: "Your Canvas token has expired.", body: "Tuvora can't read Canvas until you make a new one. It takes about a minute, and nothing here is lost." };
  if (state.kind === "soon" && readLocal(BANNER_HIDDEN_KEY) !== localDay(now))
    return {
      expired: false,
      title: `Your Canvas token expires ${dayCountText(state.days)}.`,
      body: "Canvas tokens last 90 days at most. Make a new one before then and Canvas keeps syncing.",
    };
  return null;
}

export function hideBannerToday(now = new Date()): void {
  writeLocal(BANNER_HIDDEN_KEY, localDay(now));
  expiryWatch.notify();
}

// The site.

export async function chooseCanvasSite(site: Pick<CanvasSite, "id" | "host">): Promise<string | null> {
  await writeSetting("canvasBaseUrl", canvasSiteUrl(site));
  window.dispatchEvent(new Event(CANVAS_BASE_EVENT));
  const account = await accountUniversity().catch(() => null);
  if (account?.signedIn && account.id !== site.id && isUniversityId(site.id)) {
    try {
      await changeAccountUniversity(site.id);
    } catch (e) {
      return `Canvas is set, but your account still has its old university. ${canvasError(e).message}`;
    }
  }
  return null;
}

// Connect.

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

let connecting: Promise<string> | null = null;

export function connectCanvas(token: string, options: { onSaved?: () => void; now?: Date } = {}): Promise<string> {
  if (connecting) return connecting;
  connecting = (async () => {
    const value = token.trim();
    if (value === "") throw new CanvasFix({ title: "Paste your token first.", body: "Canvas shows it once, under Account, Settings, Approved Integrations." });
    try {
      await secretSet("canvas_token", value);
    } catch {
      throw new CanvasFix({ title: "Tuvora couldn't save that to your Keychain.", body: "Quit and reopen Tuvora, then try again." });
    }
    options.onSaved?.();
    clearCanvasCache();
    try {
      const self = await pagedRead("users/self");
      const snapshot = await canvasSnapshot(true);
      await writeTokenExpiry(suggestedTokenExpiry(options.now ?? new Date())).catch(() => {});
      const who = isObject(self) ? (typeof self.short_name === "string" && self.short_name) || (typeof self.name === "string" && self.name) || snapshot.me.name : snapshot.me.name;
      return `Connected as ${who}. ${plural(snapshot.units.length, "unit")} · ${plural(snapshot.assessments.length, "deadline")}.`;
    } catch (e) {
      if (isRejection(e)) await secretDelete("canvas_token").catch(() => {});
      throw new CanvasFix(adviceFor(e, "pasted"));
    }
  })()
    .then(
      (line) => {
        haptic("alignment");
        return line;
      },
      (e: unknown) => {
        haptic("generic");
        throw e;
      },
    )
    .finally(() => {
      connecting = null;
      void refreshCourseData();
    });
  return connecting;
}

export async function disconnectCanvas(): Promise<void> {
  await secretDelete("canvas_token").catch(() => {});
  clearCanvasCache();
  await refreshCourseData();
}

export async function syncCanvasNow(): Promise<void> {
  clearCanvasCache();
  await refreshCourseData();
}
