// What the student reads about updates: failures, phases and download progress. Texts are written
// with Mac words and pass through the platform's wording.
import { platformWording } from "../platform";
import type { Failure, UpdateState } from "./model";

// Configuration values of the interface: where a fresh copy can be downloaded, and who to write to.
export const DOWNLOAD_PAGE = "https://tuvora.marvosten.com/download";
export const SUPPORT_EMAIL = "support@marvosten.com";

export interface FailureWording {
  title: string;
  body: string;
  loud: boolean;
}

const REINSTALL = (opening: string) =>
  `${opening}download Tuvora again from ${DOWNLOAD_PAGE} and drag it into Applications, replacing this copy. ` +
  `Your keys and notes stay. Still stuck? Email ${SUPPORT_EMAIL}.`;

const FAILURES: Record<Exclude<Failure, "unknown">, readonly [string, string]> = {
  unsupported: ["Updates need the Tuvora desktop app", "This is the browser build, so there is no app on disk to replace."],
  unconfigured: [
    "This build has no update server",
    "It was made without an update endpoint, so it cannot check. Download the current version from the Tuvora site instead.",
  ],
  unreachable: ["Tuvora could not reach the update server", "Nothing was downloaded. Check your connection and try again."],
  manifest: [
    "The update server answered with something Tuvora could not read",
    "Nothing was downloaded. It may be mid deploy, so try again in a minute.",
  ],
  signature: [
    "That update was not signed by Tuvora",
    "Nothing was installed and the app on your Mac is untouched. Do not install it by hand. Report it, because either the update server or the file it points at is wrong.",
  ],
  interrupted: ["The download stopped partway", "Nothing was installed. Try again."],
  location: [
    "Tuvora can't update itself from where it's running",
    "It's running from outside your Applications folder, most likely the disk image you downloaded. Move it to Applications and updates work again. Your keys, notes and settings come with it.",
  ],
  install: [
    "The update downloaded but could not be installed",
    "Tuvora may not be able to write to its own folder. Move Tuvora into Applications and try again. If it still fails, " +
      REINSTALL(""),
  ],
};

export function failureWording(failure: Failure | null, error: string | null): FailureWording {
  if (failure && failure !== "unknown") {
    const [title, body] = FAILURES[failure];
    return { title: platformWording(title), body: platformWording(body), loud: failure === "signature" };
  }
  const trimmed = (error ?? "").trim();
  const lead = trimmed === "" ? "" : `${trimmed}. `;
  return { title: "The update failed", body: lead + platformWording(REINSTALL("Try again. If it keeps failing, ")), loud: false };
}

// The size of a byte count as the progress texts show it.
export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n < 0) return "0 KB";
  if (n < 1024) return `${Math.round(n)} B`;
  if (n < 1024 * 1024) return `${Math.round(n / 1024)} KB`;
  return `${(n / (1024 * 1024)).toFixed(1)} MB`;
}

export function progressFraction(s: Pick<UpdateState, "received" | "total">): number | null {
  if (s.total === null || !(s.total > 0)) return null;
  return Math.min(1, Math.max(0, s.received / s.total));
}

export function progressPercent(s: Pick<UpdateState, "received" | "total">): number | null {
  const f = progressFraction(s);
  return f === null ? null : Math.round(f * 100);
}

export function progressWording(s: Pick<UpdateState, "received" | "total">): string {
  const p = progressPercent(s);
  return p === null ? `Downloading, ${formatBytes(s.received)}` : `Downloading, ${p}%`;
}

export function progressAmount(s: Pick<UpdateState, "received" | "total">): string | null {
  if (s.total === null || !(s.total > 0)) return null;
  return `${formatBytes(s.received)} of ${formatBytes(s.total)}`;
}

export function phaseWording(s: UpdateState): string {
  switch (s.phase) {
    case "checking":
      return "Checking";
    case "up-to-date":
      return "Up to date";
    case "available":
      return s.release ? `Version ${s.release.version} available` : "Update available";
    case "downloading":
      return progressWording(s);
    case "ready":
      return "Ready to restart";
    case "failed":
      if (s.failure === "signature") return "Signature check failed";
      if (s.failure === "interrupted") return "Download stopped";
      if (s.failure === "install") return "Install failed";
      return "Check failed";
    case "idle":
      return "Not checked yet";
  }
}
