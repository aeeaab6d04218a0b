import type { ReactNode } from "react";
import { BusyButton, Button } from "./button";
import { cx } from "./cx";

interface NoticeProps {
  title: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
  className?: string;
}

// Something went wrong here: announced to assistive technology at once.
export function AlertNotice({ title, body, action, className }: NoticeProps) {
  return (
    <div role="alert" className={cx("notice", className)} data-kind="alert">
      <div className="notice-text">
        <p className="type-body-strong notice-title">{title}</p>
        {body && <div className="type-small notice-body">{body}</div>}
      </div>
      {action && <div className="notice-action">{action}</div>}
    </div>
  );
}

export function NoteNotice({ title, body, action, className }: NoticeProps) {
  return (
    <div role="note" className={cx("notice", className)} data-kind="note">
      <div className="notice-text">
        <p className="type-body-strong notice-title">{title}</p>
        {body && <div className="type-small notice-body">{body}</div>}
      </div>
      {action && <div className="notice-action">{action}</div>}
    </div>
  );
}

export interface ProposalCardProps {
  title: ReactNode;
  why?: ReactNode;
  busy?: boolean;
  onAccept: () => void;
  onDismiss: () => void;
  acceptLabel?: string;
}

// An offer from the app or the assistant that the student can take or leave.
export function ProposalCard({ title, why, busy = false, onAccept, onDismiss, acceptLabel = "Yes, do it" }: ProposalCardProps) {
  return (
    <div className="proposal-card">
      <p className="type-body-strong">{title}</p>
      {why && <p className="type-small proposal-why">{why}</p>}
      <div className="proposal-actions">
        <BusyButton variant="outline" size="sm" busy={busy} busyLabel="Working" onClick={onAccept}>
          {acceptLabel}
        </BusyButton>
        <Button variant="ghost" size="sm" disabled={busy} onClick={onDismiss}>
          Not now
        </Button>
      </div>
    </div>
  );
}

export interface InlineConfirmProps {
  question: ReactNode;
  detail?: ReactNode;
  confirmLabel: ReactNode;
  keepLabel?: ReactNode;
  onConfirm: () => void;
  onKeep: () => void;
  destructive?: boolean;
  busy?: boolean;
}

// A question asked in place, for an action that should not need a whole dialog.
export function InlineConfirm({
  question,
  detail,
  confirmLabel,
  keepLabel = "Keep",
  onConfirm,
  onKeep,
  destructive = true,
  busy = false,
}: InlineConfirmProps) {
  return (
    <div role="group" aria-label={typeof question === "string" ? question : undefined} className="inline-confirm">
      <div className="inline-confirm-text">
        <p className="type-body-strong">{question}</p>
        {detail && <p className="type-small inline-confirm-detail">{detail}</p>}
      </div>
      <div className="inline-confirm-actions">
        <Button variant="ghost" size="sm" onClick={onKeep} disabled={busy}>
          {keepLabel}
        </Button>
        <BusyButton variant={destructive ? "destructive-solid" : "primary"} size="sm" busy={busy} onClick={onConfirm}>
          {confirmLabel}
        </BusyButton>
      </div>
    </div>
  );
}
