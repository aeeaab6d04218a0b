import { useSyncExternalStore } from "react";
import { CANVAS_BASE_EVENT, isDesktopShell, readSettingsOf, subscribers, writeSetting, type AccountServices } from "../frame";
import { CANVAS_SITES, hostOf, isUniversityId, setAccountUniversity, setCanvasBaseUrl, universityById, universityForCanvasUrl } from "../courses";
import {
  accountMessage,
  accountProblem,
  changePasswordCommand,
  forgotPasswordCommand,
  resendCodeCommand,
  resetCommand,
  resetWithCodeCommand,
  setUniversityCommand,
  signInCommand,
  signOutCommand,
  signUpCommand,
  statusCommand,
  verifyEmailCommand,
  type Status,
  type UniversityChoice,
} from "./client";

// The page's one record of the account as the native side last reported it. Every account action
// runs through here, so the record, the university in force and the Canvas site stay in step.

export interface AccountRecord {
  desktop: boolean;
  // False until the first Status arrives; until then the account counts as signed out.
  known: boolean;
  machine: string | null;
  name: string | null;
  email: string | null;
  university: string | null;
  universityOther: string | null;
}

export type ActionResult = { ok: true } | { ok: false; problem: string };

const EMPTY = { known: false, machine: null, name: null, email: null, university: null, universityOther: null };

let record: AccountRecord = { desktop: isDesktopShell(), ...EMPTY };
const watchers = subscribers();
// The Canvas-derived university last handed to the registry (undefined: none handed yet).
let derivedLast: string | null | undefined;
let watchingCanvas = false;

export const accountStore = {
  get: (): AccountRecord => record,
  subscribe: watchers.subscribe,
};

const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

// While the account has no university, the Canvas site says which one applies.
async function deriveFromCanvas(): Promise<void> {
  try {
    const { canvasBaseUrl } = await readSettingsOf(["canvasBaseUrl"]);
    if (record.university) return;
    const id = universityForCanvasUrl(canvasBaseUrl)?.id ?? null;
    if (id === derivedLast) return;
    derivedLast = id;
    setCanvasBaseUrl(canvasBaseUrl || null);
  } catch {
    // The settings file could not be read; the registry keeps what it had.
  }
}

const onCanvasBase = () => void deriveFromCanvas();

function watchCanvas(on: boolean) {
  if (on === watchingCanvas) return;
  watchingCanvas = on;
  if (on) window.addEventListener(CANVAS_BASE_EVENT, onCanvasBase);
  else window.removeEventListener(CANVAS_BASE_EVENT, onCanvasBase);
}

// Points the Canvas site at a university's; forced only when the student just chose it.
async function pointCanvasAt(university: string | null, force: boolean): Promise<void> {
  const host = universityById(university)?.canvasHost ?? null;
  const site = host ? CANVAS_SITES.find((s) => s.host === host) : undefined;
  if (!site) return;
  try {
    const { canvasBaseUrl } = await readSettingsOf(["canvasBaseUrl"]);
    const current = hostOf(canvasBaseUrl);
    if (current === site.host) return;
    if (current !== null && !force) return;
    const base = `https://${site.host}`;
    await writeSetting("canvasBaseUrl", base);
    derivedLast = site.id;
    setCanvasBaseUrl(base);
    window.dispatchEvent(new Event(CANVAS_BASE_EVENT));
  } catch {
    // The site stays as it was; the account's university is saved either way.
  }
}

// Takes in a Status from the native side.
export function applyStatus(status: Status | null | undefined): Promise<void> {
  const before = record;
  const university = isUniversityId(status?.university) ? status!.university : null;
  record = {
    desktop: record.desktop,
    known: true,
    machine: text(status?.machine),
    name: text(status?.name),
    email: text(status?.email),
    university,
    universityOther: university === "other" ? text(status?.university_other) : null,
  };
  setAccountUniversity(record.university, record.universityOther);
  watchers.notify();
  const steps: Promise<void>[] = [];
  watchCanvas(record.university === null);
  if (record.university === null) steps.push(deriveFromCanvas());
  if (record.email !== null && record.university !== null && record.university !== before.university) {
    steps.push(pointCanvasAt(record.university, false));
  }
  return Promise.all(steps).then(() => undefined);
}

// Re-reads the held account status.
export async function refresh(): Promise<ActionResult> {
  if (!record.desktop) return { ok: false, problem: "unavailable" };
  try {
    await applyStatus(await statusCommand());
    return { ok: true };
  } catch (e) {
    return { ok: false, problem: accountProblem(e) };
  }
}

const SESSION_LOST = new Set(["signed-out", "inactive"]);

async function run(command: () => Promise<Status | null>, { recheck = false } = {}): Promise<ActionResult> {
  if (!record.desktop) return { ok: false, problem: "unavailable" };
  try {
    const status = await command();
    if (status && typeof status === "object") await applyStatus(status);
    return { ok: true };
  } catch (e) {
    const problem = accountProblem(e);
    // The server has ended the session: the record must say so too.
    if (recheck && SESSION_LOST.has(problem)) void refresh();
    return { ok: false, problem };
  }
}

export const account = {
  signUp: (name: string, email: string, password: string, choice?: UniversityChoice | null) =>
    run(() => signUpCommand(name.trim(), email.trim(), password, choice ?? null)),
  signIn: (email: string, password: string) => run(() => signInCommand(email.trim(), password)),
  signOut: () => run(signOutCommand, { recheck: true }),
  changePassword: (password: string, newPassword: string) => run(() => changePasswordCommand(password, newPassword), { recheck: true }),
  reset: (email: string, resetCode: string, newPassword: string) => run(() => resetCommand(email.trim(), resetCode, newPassword)),
  verifyEmail: (email: string, code: string) => run(() => verifyEmailCommand(email.trim(), code)),
  resetWithCode: (email: string, code: string, newPassword: string) => run(() => resetWithCodeCommand(email.trim(), code, newPassword)),
  resendCode: (email: string) => run(() => resendCodeCommand(email.trim())),
  forgotPassword: (email: string) => run(() => forgotPasswordCommand(email.trim())),
  refresh,
};

export async function setUniversity(university: string, other: string | null = null): Promise<ActionResult> {
  const answer = await run(() => setUniversityCommand({ university, other: university === "other" ? other : null }), { recheck: true });
  if (answer.ok) await pointCanvasAt(record.university, true);
  return answer;
}

// What the frame's setup reaches the account through (installed with the account layer).
export const accountFrameServices: AccountServices = {
  async university() {
    if (!record.known) {
      const read = await refresh();
      if (!read.ok) throw new Error(read.problem);
    }
    return { signedIn: record.email !== null, university: record.university, other: record.universityOther };
  },
  async setUniversity(id, other) {
    const answer = await setUniversity(id, other);
    return answer.ok ? answer : { ok: false, message: accountMessage(answer.problem).title };
  },
};

export function useAccount() {
  const status = useSyncExternalStore(accountStore.subscribe, accountStore.get);
  return { status, refresh, setUniversity };
}

// Reads the held session once, when the interface starts.
let started = false;
export function startAccount(): void {
  if (started || !record.desktop) return;
  started = true;
  void refresh();
}

// For tests: back to a page that has read nothing yet.
export function forgetAccount(): void {
  record = { desktop: isDesktopShell(), ...EMPTY };
  derivedLast = undefined;
  started = false;
  watchCanvas(false);
  watchers.notify();
}
