import { invoke } from "../shell";
import { platformWording as platformText, SUPPORT_EMAIL } from "../frame";

// The account commands as the interface calls them, the words for what went wrong, and the checks
// the forms run before anything is sent. The native side checks every field again and stays the
// authority; these checks only let the student see a precise message at once.

// What the native side answers for the account: the machine, and the signed-in account's details
// (all null when signed out).
export interface Status {
  machine: string | null;
  name: string | null;
  email: string | null;
  university: string | null;
  university_other: string | null;
}

// The maker's address several messages end with, and an example address at a university.
export const CONTACT_ADDRESS = SUPPORT_EMAIL;
export const EXAMPLE_UNIVERSITY_ADDRESS = "name@uni.sydney.edu.au";

export interface UniversityChoice {
  university: string;
  other: string | null;
}

const otherOf = (choice: UniversityChoice) => (choice.university === "other" ? choice.other : null);

export function signUpCommand(name: string, email: string, password: string, choice?: UniversityChoice | null): Promise<Status> {
  const args: Record<string, unknown> = { name, email, password };
  if (choice) {
    args.university = choice.university;
    args.universityOther = otherOf(choice);
  }
  return invoke<Status>("account_sign_up", args);
}

export const setUniversityCommand = (choice: UniversityChoice) =>
  invoke<Status>("account_set_university", { university: choice.university, universityOther: otherOf(choice) });
export const signInCommand = (email: string, password: string) => invoke<Status>("account_sign_in", { email, password });
export const signOutCommand = () => invoke<Status>("account_sign_out", {});
export const changePasswordCommand = (password: string, newPassword: string) =>
  invoke<Status>("account_change_password", { password, newPassword });
export const resetCommand = (email: string, resetCode: string, newPassword: string) =>
  invoke<Status>("account_reset", { email, resetCode, newPassword });
export const verifyEmailCommand = (email: string, code: string) => invoke<Status>("account_verify_email", { email, code });
export const resendCodeCommand = (email: string) => invoke<null>("account_resend_code", { email });
export const forgotPasswordCommand = (email: string) => invoke<null>("account_forgot_password", { email });
export const resetWithCodeCommand = (email: string, code: string, newPassword: string) =>
  invoke<Status>("account_reset_with_code", { email, code, newPassword });
export const statusCommand = () => invoke<Status>("account_status", {});

// Problems.

const CODE_WORDS: Record<string, string> = {
  bad_credentials: "bad-credentials",
  inactive: "inactive",
  email_taken: "email-taken",
  rate_limited: "rate-limited",
  weak_password: "weak-password",
  reset_required: "reset-required",
  signed_out: "signed-out",
  bad_name: "name",
  bad_email: "email",
  bad_password: "password",
  bad_code: "reset-code",
  bad_details: "details",
  bad_university: "university",
  not_signed_in: "not-signed-in",
  offline: "offline",
  untrusted: "untrusted",
  unavailable: "unavailable",
  verify_email: "verify-email",
  email_unverified: "email-unverified",
  wrong_code: "wrong-code",
  email_not_configured: "email-off",
  email_failed: "email-failed",
};

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "string") return failure;
  try {
    return JSON.stringify(failure) ?? "";
  } catch {
    return "";
  }
}

// The problem id of a failed account command.
export function accountProblem(failure: unknown): string {
  const text = failureText(failure).trim();
  const code = /^account:([a-z_]+)(?::\d+)?$/.exec(text);
  if (code && Object.hasOwn(CODE_WORDS, code[1]!)) return CODE_WORDS[code[1]!]!;
  if (/not found|unknown command|not registered|not allowed/i.test(text)) return "unavailable";
  return "error";
}

export interface Message {
  title: string;
  body: string;
  retry: boolean;
}

const m = (title: string, body: string, retry = false): Message => ({ title, body, retry });

const MESSAGES: Record<string, Message> = {
  "password-empty": m("Enter a password.", "At least 8 characters. A few words you will remember is a good one."),
  "password-short": m("Use at least 8 characters.", "Length is what matters, so a few words you will remember works well."),
  "password-long": m("Use at most 128 characters.", "Shorten it a little and try again."),
  "password-email": m("Your password cannot be your email.", "Choose something else, a few words you will remember."),
  "password-mismatch": m("The two passwords do not match.", "Type the same password in both fields."),
  "code-empty": m("Enter the reset code.", "Ten letters and numbers, the code you were given."),
  "code-shape": m(
    "That is not a reset code.",
    "A reset code is ten letters and numbers, like ABCDE-12345. Check it against the code you were given.",
  ),
  "email-code-empty": m("Enter the 6-digit code.", "It is in the email from Tuvora."),
  "email-code-shape": m("A code is 6 digits.", "Check it against the newest email from Tuvora."),
  "verify-email": m("Check your email.", "We sent you a 6-digit code."),
  "email-unverified": m("Confirm your email to sign in.", "We sent a 6-digit code to your address."),
  "wrong-code": m(
    "That code did not work.",
    "Check the 6 digits in the newest email from Tuvora. Each emailed code lasts 30 minutes and stops working after 5 wrong tries, so if it still fails, send a new one.",
  ),
  "email-off": m("Tuvora cannot send email just now.", `Try again later, or write to ${CONTACT_ADDRESS}. Nothing has changed.`, true),
  "email-failed": m("Tuvora could not send the email.", "Wait a minute and try again. Nothing has changed.", true),
  "bad-credentials": m(
    "That email and password do not match.",
    "Check both and try again. If you have forgotten your password, choose Forgot password.",
  ),
  inactive: m("Your account is switched off.", `Write to ${CONTACT_ADDRESS} if you think that is a mistake.`),
  "email-taken": m("That email already has an account.", "Sign in with it instead, or choose Forgot password if you need a new one."),
  "rate-limited": m(
    "Too many tries. Wait a few minutes, then try again.",
    "Signing in is rate limited, so a wrong guess costs time rather than telling anyone anything.",
    true,
  ),
  "weak-password": m("Use at least 8 characters, and not your email.", "Choose a few words you will remember."),
  "reset-required": m("Your password was reset.", "Use the reset code you were given to choose a new one."),
  "signed-out": m("This Mac was signed out.", "Sign in again to keep using Tuvora."),
  name: m("That name was not accepted.", "Use up to 80 characters of ordinary text, retyped rather than pasted."),
  email: m("That email address was not accepted.", `Check it for a typo, like ${EXAMPLE_UNIVERSITY_ADDRESS}.`),
  password: m("Enter your password.", "It is the one you chose when you made the account."),
  "reset-code": m("That is not a reset code.", "A reset code is ten letters and numbers, like ABCDE-12345."),
  details: m("Tuvora could not use that name or email.", "Check both for anything unusual, retype them and try again."),
  university: m("That university was not accepted.", "Choose one from the list. If yours is not there, choose Other and type its name."),
  "not-signed-in": m("This Mac is not signed in.", "Sign in first, then try again."),
  offline: m("Could not reach Tuvora. Try again.", "Check your internet. Nothing has changed on this Mac.", true),
  untrusted: m("Tuvora could not confirm that answer.", "Try again. If it keeps happening, update Tuvora.", true),
  unavailable: m("Tuvora could not check your account just now.", "Try again in a minute. If it keeps failing, relaunch Tuvora.", true),
};

const FALLBACK = m("That did not work.", "Try again. If it keeps failing, relaunch Tuvora.", true);

// The titles of the name and e-mail checks, shown as field errors.
const FIELD_TITLES: Record<string, string> = {
  "name-empty": "Enter your name.",
  "name-long": "That name is longer than 80 characters.",
  "name-characters": "That name has something in it Tuvora cannot send.",
  "name-email": "That looks like your email, not your name.",
  "email-empty": "Enter your email.",
  "email-long": "That email address is too long to be one.",
  "email-at": "That email address needs one @ in it.",
  "email-domain": "That email address has no domain Tuvora recognises.",
  "email-shape": "That email address is not quite an address.",
  "email-characters": "Paste the address on its own.",
};

// The message of a problem id, in this platform's words.
export function accountMessage(problem: string): Message {
  const found = MESSAGES[problem] ?? (FIELD_TITLES[problem] ? m(FIELD_TITLES[problem]!, "") : FALLBACK);
  return { ...found, title: platformText(found.title), body: platformText(found.body) };
}

// The messages that replace the table's in one place each.
export const RESET_CODE_MISMATCH = m(
  "That reset code does not match this email.",
  `Or it has been used already, or its three days are up. Check both, or ask for a new one at ${CONTACT_ADDRESS}.`,
);
export const NOT_CURRENT_PASSWORD = m("That is not your current password.", "Check it and try again. Nothing has changed.");
export const HAND_MADE_CODE = `Write to ${CONTACT_ADDRESS}. One is made by hand and sent to you, and it works once, for three days.`;

// Checks.

export type Checked = { ok: true; value: string } | { ok: false; problem: string };
const ok = (value: string): Checked => ({ ok: true, value });
const no = (problem: string): Checked => ({ ok: false, problem });

const codePoints = (text: string) => Array.from(text).length;

export const isForbiddenChar = (cp: number) =>
  cp <= 0x1f ||
  (cp >= 0x7f && cp <= 0x9f) ||
  (cp >= 0x200b && cp <= 0x200f) ||
  (cp >= 0x2028 && cp <= 0x202e) ||
  (cp >= 0x2066 && cp <= 0x2069) ||
  cp === 0xfeff;

export const hasForbiddenChar = (text: string) => Array.from(text).some((c) => isForbiddenChar(c.codePointAt(0)!));

export function checkName(text: string): Checked {
  const t = text.trim();
  if (t === "") return no("name-empty");
  if (codePoints(t) > 80) return no("name-long");
  if (hasForbiddenChar(t)) return no("name-characters");
  if (t.includes("@")) return no("name-email");
  return ok(t);
}

export function checkEmail(text: string): Checked {
  const t = text.trim();
  if (t === "") return no("email-empty");
  if (codePoints(t) > 254) return no("email-long");
  if (/[^\x20-\x7e]|\s|[<>,;:"\\()[\]]/.test(t)) return no("email-characters");
  const parts = t.split("@");
  if (parts.length !== 2) return no("email-at");
  const [local, domain] = parts as [string, string];
  if (local === "" || local.length > 64 || local.startsWith(".") || local.endsWith(".") || local.includes("..")) return no("email-shape");
  const labels = domain.split(".");
  const badLabel = (l: string) => l === "" || l.length > 63 || l.startsWith("-") || l.endsWith("-");
  const last = labels[labels.length - 1]!;
  if (/[^A-Za-z0-9.-]/.test(domain) || labels.length < 2 || labels.some(badLabel) || last.length < 2 || !/^[A-Za-z]+$/.test(last)) {
    return no("email-domain");
  }
  return ok(t);
}

// The password goes as typed; only its length is judged on the normalised form.
export function checkPassword(password: string, email: string): Checked {
  if (password === "") return no("password-empty");
  if (password.length > 1024) return no("password-long");
  const n = codePoints(password.normalize("NFKC"));
  if (n < 8) return no("password-short");
  if (n > 128) return no("password-long");
  if (password.toLowerCase() === email.trim().toLowerCase()) return no("password-email");
  return ok(password);
}

export function checkPasswordPair(password: string, again: string, email: string): Checked {
  const first = checkPassword(password, email);
  if (!first.ok) return first;
  return password === again ? first : no("password-mismatch");
}

const RESET_ALPHABET = /^[0-9ABCDEFGHJKMNPQRSTVWXYZ]{10}$/;

export function checkResetCode(text: string): Checked {
  const t = text.toUpperCase().replace(/[\s\-_]/g, "").replace(/[IL]/g, "1").replace(/O/g, "0");
  if (t === "") return no("code-empty");
  return RESET_ALPHABET.test(t) ? ok(t) : no("code-shape");
}

export function checkEmailCode(text: string): Checked {
  const t = text.replace(/[\s-]/g, "");
  if (t === "") return no("email-code-empty");
  return /^\d{6}$/.test(t) ? ok(t) : no("email-code-shape");
}

// The digits of a typed or pasted e-mailed code, at most six.
export const codeDigits = (text: string) => text.replace(/\D/g, "").slice(0, 6);

// A reset code as the field shows it: capitals and digits, at most ten, a hyphen after the fifth.
export function formatResetCode(text: string): string {
  const t = text.toUpperCase().replace(/[^0-9A-Z]/g, "").slice(0, 10);
  return t.length > 5 ? `${t.slice(0, 5)}-${t.slice(5)}` : t;
}

const UNIVERSITY_DOMAINS = ["edu.au", "edu", "ac.uk", "ac.nz"];

// Whether an address is at a university's mail, whose filters tend to hold back Tuvora's e-mails.
export function isUniversityInbox(email: string): boolean {
  const at = email.lastIndexOf("@");
  const domain = email.slice(at + 1).trim().toLowerCase().replace(/\.+$/, "");
  return UNIVERSITY_DOMAINS.some((d) => domain === d || domain.endsWith(`.${d}`));
}

// Seconds as "m:ss", rounded up, never below zero.
export function formatCountdown(seconds: number): string {
  const s = Math.max(0, Math.ceil(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}
