import { Button, cx, AlertNotice } from "./ui";
import { HelpFooter } from "./help";

const REASON_LIMIT = 200;

// The one-line reason shown for a render failure: white space collapsed, at most 200 characters.
export function errorReason(error: unknown): string {
  const raw = error instanceof Error ? error.message : error === null || error === undefined ? "" : String(error);
  const text = raw.replace(/\s+/g, " ").trim();
  if (text === "") return "No reason was reported.";
  if (text.length <= REASON_LIMIT) return text;
  return text.slice(0, REASON_LIMIT - 1).trimEnd() + "…";
}

// The label as a short identifier for the help form ("Study planner" → "study-planner").
export function crashSlug(label: string): string {
  const slug = label
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 60);
  return slug === "" ? "app" : slug;
}

export interface CrashNoticeProps {
  label: string;
  className?: string;
  error: unknown;
  // The first failure offers a retry; a later one a reload.
  first: boolean;
  onRetry: () => void;
  onReload: () => void;
}

// What a boundary shows in place of the part that failed.
export function CrashNotice({ label, className, error, first, onRetry, onReload }: CrashNoticeProps) {
  const reason = errorReason(error);
  return (
    <div className={cx("error-boundary", className)} data-where={`crash:${crashSlug(label)}`}>
      <AlertNotice
        title={`${label} could not be shown`}
        body={first ? `${reason} The rest of the app is still working.` : `${reason} It failed again after a retry, so reload the app.`}
        action={
          <Button variant="outline" size="sm" onClick={first ? onRetry : onReload}>
            {first ? "Try again" : "Reload"}
          </Button>
        }
      />
      <HelpFooter where={`crash:${crashSlug(label)}`} message={reason} />
    </div>
  );
}
