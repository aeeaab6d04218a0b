import type { ReactNode } from "react";
import { dueText } from "../due";
import { cx } from "./cx";

export type BadgeTone = "neutral" | "urgent" | "warn" | "action" | "good" | "rule";

export function StatusBadge({ tone = "neutral", children }: { tone?: BadgeTone; children: ReactNode }) {
  return (
    <span className="status-badge type-chip" data-tone={tone}>
      {children}
    </span>
  );
}

export type MarkStatus = "connected" | "attention" | "off";

const MARK_WORDS: Record<MarkStatus, string> = {
  connected: "Connected",
  attention: "Needs attention",
  off: "Not connected",
};

// A coloured dot and the status word, followed by " · " and the detail when there is one.
export function StatusMark({ status, detail, className }: { status: MarkStatus; detail?: ReactNode; className?: string }) {
  return (
    <span className={cx("status-mark type-small", className)} data-status={status}>
      <span className="status-mark-dot" aria-hidden="true" />
      <span>
        {MARK_WORDS[status]}
        {detail ? <> · {detail}</> : null}
      </span>
    </span>
  );
}

export function DueText({ due, now, className }: { due: Date | null | undefined; now: Date; className?: string }) {
  const { text, urgency } = dueText(due, now);
  return (
    <span className={cx("due-text type-small num", className)} data-urgency={urgency}>
      {text}
    </span>
  );
}
