// Help messages to the Tuvora team: typed wrappers of help_send and help_details, and the account
// status that decides whether the app may send one.
import { invoke } from "../../shell";
import { isDesktopShell } from "../platform";

export const HELP_CODES = ["bad_request", "not_signed_in", "inactive", "rate_limited", "offline", "unavailable"] as const;
export type HelpCode = (typeof HELP_CODES)[number];

export interface HelpContext {
  where: string;
}

export interface HelpRequest {
  message: string;
  context: HelpContext;
  includeDetails: boolean;
}

export interface HelpResult {
  ok: boolean;
  code: HelpCode | null;
}

export interface HelpDetails {
  appVersion: string;
  os: string;
}

const MAX_MESSAGE = 4000;
const WHERE = /^[a-z0-9:_-]{1,80}$/;

// Code points, as the server counts them.
export const codePoints = (text: string) => [...text].length;

// The interface's own check, before anything is sent.
export function checkHelpRequest(request: HelpRequest): "bad_request" | null {
  const length = codePoints(request.message.trim());
  if (length < 1 || length > MAX_MESSAGE) return "bad_request";
  if (!WHERE.test(request.context.where)) return "bad_request";
  return null;
}

const isCode = (v: unknown): v is HelpCode => typeof v === "string" && (HELP_CODES as readonly string[]).includes(v);

// Never rejects: anything but a confirmed send is a failed result with its code.
export async function sendHelp(request: HelpRequest): Promise<HelpResult> {
  if (checkHelpRequest(request)) return { ok: false, code: "bad_request" };
  try {
    const answer = await invoke<unknown>("help_send", { req: { ...request, message: request.message.trim() } });
    const a = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
    if (a.ok === true) return { ok: true, code: null };
    return { ok: false, code: isCode(a.code) ? a.code : "unavailable" };
  } catch {
    return { ok: false, code: "unavailable" };
  }
}

export async function loadHelpDetails(): Promise<HelpDetails | null> {
  if (!isDesktopShell()) return null;
  try {
    const a = await invoke<unknown>("help_details");
    const o = (a && typeof a === "object" ? a : {}) as Record<string, unknown>;
    return { appVersion: typeof o.appVersion === "string" ? o.appVersion : "", os: typeof o.os === "string" ? o.os : "" };
  } catch {
    return null;
  }
}

// The signed-in account's e-mail address, or null when nobody is signed in (or it cannot be read).
export async function signedInEmail(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  try {
    const a = await invoke<unknown>("account_status");
    const email = (a && typeof a === "object" ? (a as Record<string, unknown>).email : null) ?? null;
    return typeof email === "string" && email !== "" ? email : null;
  } catch {
    return null;
  }
}
