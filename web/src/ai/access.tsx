// Tuvora access (the maker's hosted allowance) as the student sees it: the allowance read as one
// state, a hook that keeps the route current while chats report usage, the access section of the AI
// settings and the setup, the small prompt under the tutorial and the empty chat, and a one-line
// reason for features that stopped on an access code.
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { Link } from "react-router";
import { Button, isDesktopShell, routes, shortDate, useApp } from "../frame";
import "./ai.css";
import { accessMessages, readAiRoute, requestState, requestTrialAccess, onTrialUsage, type AiRoute, type Allowance } from "./route";

export type AccessState =
  | { kind: "loading" }
  | { kind: "signed_out" }
  | { kind: "offline" }
  | { kind: "blocked"; why: "inactive" | "used_on_this_mac" | "daily_ceiling" }
  | { kind: "paused" }
  | { kind: "pending" }
  | { kind: "on"; remaining: number; budget: number }
  | { kind: "spent" }
  | { kind: "declined"; again: Date | null }
  | { kind: "can_request"; again: false };

const BLOCKED_MESSAGE = {
  inactive: "Your Tuvora account is switched off, so Tuvora access is too.",
  used_on_this_mac: accessMessages.used_on_this_mac,
  daily_ceiling: "Tuvora access has hit today's limit for everyone. It opens again tomorrow.",
} as const;

export const blockedMessages: Readonly<Record<string, string>> = BLOCKED_MESSAGE;

export function blockedMessage(why: string): string {
  return Object.prototype.hasOwnProperty.call(BLOCKED_MESSAGE, why) ? BLOCKED_MESSAGE[why as keyof typeof BLOCKED_MESSAGE] : accessMessages.trial_disabled;
}

// The refusal of a request on this machine has no wording of its own: it is the blocked sentence.
export const requestFailureMessages: Readonly<Record<string, string>> = {
  declined: "It wasn't turned on, and it can't be asked again yet.",
  used_on_this_mac: BLOCKED_MESSAGE.used_on_this_mac,
  not_signed_in: "Sign in to Tuvora first, then ask again.",
  offline: "Couldn't reach Tuvora. Check your connection and try again.",
  rate_limited: "That was asked a moment ago. Try again in a few minutes.",
  inactive: "Your Tuvora account is switched off, so it can't ask for access.",
  unavailable: "Tuvora couldn't take the request just now. Try again later.",
};

export function requestFailureMessage(code: string): string {
  return Object.prototype.hasOwnProperty.call(requestFailureMessages, code) ? requestFailureMessages[code] : requestFailureMessages.unavailable;
}

export const accessReasons: Readonly<Record<string, string>> = {
  disabled: accessMessages.trial_disabled,
  spent: accessMessages.trial_spent,
  used_on_this_mac: accessMessages.used_on_this_mac,
  daily_ceiling: accessMessages.daily_ceiling,
  inactive: accessMessages.inactive,
  not_signed_in: accessMessages.not_signed_in,
  trial_too_large: accessMessages.trial_too_large,
  offline: "Couldn't reach Tuvora just now. Try again, or add your own key.",
  not_requested: "Ask for Tuvora access, or add your own key.",
  pending: "Your request for Tuvora access is waiting for approval. You'll get an email, or you can add your own key.",
  declined: "Tuvora access wasn't turned on this time. Add your own key to keep going.",
};

export function accessState(a: Allowance | null): AccessState {
  if (!a) return { kind: "offline" };
  const r = requestState(a);
  const b = a.blocked;
  if (b === "not_signed_in") return { kind: "signed_out" };
  if (b === "offline") return { kind: "offline" };
  if (b === "inactive" || b === "used_on_this_mac" || b === "daily_ceiling") return { kind: "blocked", why: b };
  if (!a.enabled || b === "disabled") return r === "requested" ? { kind: "pending" } : { kind: "paused" };
  if (r === "approved") return b === "spent" || a.remainingMicros <= 0 ? { kind: "spent" } : { kind: "on", remaining: a.remainingMicros, budget: a.budgetMicros };
  if (r === "requested" || b === "pending") return { kind: "pending" };
  if (r === "declined" || b === "declined") return { kind: "declined", again: a.requestAgainAt ? new Date(a.requestAgainAt) : null };
  return { kind: "can_request", again: false };
}

export function isAccessPending(route: AiRoute | null): boolean {
  return route !== null && route.kind === "none" && accessState(route.trial).kind === "pending";
}

export function formatUsd(micros: number): string {
  return `US$${(Math.max(micros, 0) / 1_000_000).toFixed(2)}`;
}

// A declined request may be asked again once its date has passed at the last read.
const mayAskAgain = (state: AccessState, readAt: number) => state.kind === "declined" && state.again !== null && state.again.getTime() <= readAt;

export interface AiRouteReading {
  route: AiRoute | null;
  readAt: number;
  refresh(fresh: boolean): Promise<AiRoute | null>;
}

// This screen's own copy of the route; usage reports keep its amounts current without a new read.
export function useAiRoute(): AiRouteReading {
  const desktop = isDesktopShell();
  const [reading, setReading] = useState<{ route: AiRoute | null; readAt: number }>({ route: null, readAt: 0 });
  const live = useRef(true);
  const refresh = useCallback(
    async (fresh: boolean) => {
      if (!desktop) return null;
      const route = await readAiRoute({ withTrial: true, fresh });
      if (live.current) setReading({ route, readAt: Date.now() });
      return route;
    },
    [desktop],
  );
  useEffect(() => {
    live.current = true;
    if (!desktop) return;
    void refresh(false);
    const unlisten = onTrialUsage((usage) => {
      setReading((r) => {
        const trial = r.route?.trial;
        if (!r.route || !trial) return r;
        const remainingMicros = usage.remainingMicros;
        return { ...r, route: { ...r.route, trial: { ...trial, remainingMicros, spentMicros: Math.max(trial.budgetMicros - remainingMicros, 0) } } };
      });
    });
    return () => {
      live.current = false;
      void unlisten.then((u) => u());
    };
  }, [desktop, refresh]);
  return { ...reading, refresh };
}

export function useAccessPending(): boolean {
  const [pending, setPending] = useState(false);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    void readAiRoute({ withTrial: true }).then((route) => live && setPending(isAccessPending(route)));
    return () => {
      live = false;
    };
  }, []);
  return pending;
}

const PRIVACY_LINE = "On Tuvora access your questions pass through Tuvora's server to Anthropic. Only how much each one cost is kept, never what you sent.";

function RequestForm({ again, compact, onDone }: { again: boolean; compact: boolean; onDone: (fresh: boolean) => Promise<unknown> }) {
  const [note, setNote] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const sending = useRef(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (sending.current) return;
    sending.current = true;
    setBusy(true);
    setProblem(null);
    try {
      const answer = await requestTrialAccess(note);
      if (answer.ok) {
        setNote("");
        await onDone(true);
      } else {
        setProblem(requestFailureMessage(answer.code));
        if (answer.code === "declined" || answer.code === "used_on_this_mac") await onDone(true);
      }
    } finally {
      sending.current = false;
      setBusy(false);
    }
  };
  return (
    <form className="ai-access-form" onSubmit={(e) => void submit(e)}>
      <label className="field">
        <span className="type-label field-label">A note with your request (optional)</span>
        <textarea
          id="tuvora-access-note"
          className="input ai-access-note"
          maxLength={500}
          rows={compact ? 2 : 3}
          placeholder="What you'd like to use it for, in a line or two."
          value={note}
          onChange={(e) => setNote(e.target.value)}
        />
      </label>
      <div>
        <Button type="submit" variant="primary" size="sm" aria-busy={busy || undefined}>
          {busy ? "Sending" : again ? "Ask again" : "Request access"}
        </Button>
      </div>
      {problem && (
        <p className="type-small field-error" role="alert">
          {problem}
        </p>
      )}
    </form>
  );
}

export interface AccessSectionProps {
  onRouteChange?: (route: AiRoute) => void;
  compact?: boolean;
}

export function AccessSection({ onRouteChange, compact = false }: AccessSectionProps) {
  const { route, readAt, refresh } = useAiRoute();
  const reported = useRef<AiRoute | null>(null);
  useEffect(() => {
    if (route && route !== reported.current) {
      reported.current = route;
      onRouteChange?.(route);
    }
  }, [route, onRouteChange]);
  if (!isDesktopShell()) return <p className="type-small">Tuvora access is asked for in the desktop app.</p>;
  const state: AccessState = route === null ? { kind: "loading" } : accessState(route.trial);
  const ownKey = route?.kind === "own_key";
  const again = () => void refresh(true);
  let body: ReactNode;
  switch (state.kind) {
    case "loading":
      body = <p className="type-small">Checking with Tuvora.</p>;
      break;
    case "signed_out":
      body = <p className="type-small">Sign in to your Tuvora account to ask for access. Your own key works without it.</p>;
      break;
    case "offline":
      body = (
        <>
          <p className="type-small">Couldn't reach Tuvora to see where your request stands.</p>
          <Button variant="outline" size="sm" onClick={again}>
            Try again
          </Button>
        </>
      );
      break;
    case "can_request":
      body = (
        <>
          <p className="type-small">
            {ownKey
              ? "Your own key is used while it is saved. Without one, Tuvora can turn on AI for you on its own account, up to a set limit. You'll get an email when it's on."
              : "No key of your own yet? Request access, and Tuvora can turn on AI for you on its own account, up to a set limit. You'll get an email when it's on."}
          </p>
          <RequestForm again={false} compact={compact} onDone={refresh} />
        </>
      );
      break;
    case "pending":
      body = (
        <>
          <p className="type-small">Requested. You'll get an email when it's on.</p>
          <Button variant="outline" size="sm" onClick={again}>
            Check again
          </Button>
        </>
      );
      break;
    case "on":
      body = (
        <p className="type-small num">
          {`On. ${formatUsd(state.remaining)} of ${formatUsd(state.budget)} left.`}
          {ownKey && " Your own key is used first, so this is kept for when you have none."}
        </p>
      );
      break;
    case "spent":
      body = <p className="type-small">{accessMessages.trial_spent}</p>;
      break;
    case "declined":
      body =
        state.again === null ? (
          <p className="type-small">It couldn't be turned on this time. Add your own key above to use AI.</p>
        ) : mayAskAgain(state, readAt) ? (
          <>
            <p className="type-small">It couldn't be turned on last time. You can ask once more.</p>
            <RequestForm again compact={compact} onDone={refresh} />
          </>
        ) : (
          <p className="type-small">{`It couldn't be turned on this time. You can ask once more from ${shortDate(state.again)}, or add your own key above.`}</p>
        );
      break;
    case "paused":
      body = <p className="type-small">Tuvora access is paused right now. Your own key works as usual.</p>;
      break;
    case "blocked":
      body = <p className="type-small">{blockedMessage(state.why)}</p>;
      break;
  }
  return (
    <section className="ai-access" aria-labelledby="tuvora-access">
      <h3 id="tuvora-access" className="type-body-strong">
        Tuvora access
      </h3>
      {body}
      {!compact && state.kind !== "loading" && <p className="type-small ai-access-privacy">{PRIVACY_LINE}</p>}
    </section>
  );
}

export interface AccessPromptProps {
  className?: string;
  center?: boolean;
  lead?: string;
  hideOwnKey?: boolean;
}

export function AccessPrompt({ className, center = false, lead, hideOwnKey = false }: AccessPromptProps) {
  const { route, readAt, refresh } = useAiRoute();
  const { recheckAi } = useApp();
  const [sending, setSending] = useState(false);
  const [checking, setChecking] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const state: AccessState = route === null ? { kind: "loading" } : accessState(route.trial);
  const turnedOn = route !== null && route.kind !== "own_key" && state.kind === "on";
  useEffect(() => {
    if (turnedOn) void recheckAi().catch(() => {});
  }, [turnedOn, recheckAi]);
  if (!isDesktopShell() || route === null || route.kind === "own_key" || state.kind === "loading" || state.kind === "on") return null;
  const ownKey = hideOwnKey ? null : <Link to={routes.settings("connections")}>Add my own key</Link>;
  const checkAgain = (
    <Button
      variant="link"
      size="sm"
      onClick={async () => {
        setChecking(true);
        try {
          await Promise.all([refresh(true), recheckAi().catch(() => {})]);
        } finally {
          setChecking(false);
        }
      }}
    >
      {checking ? "Checking" : "Check again"}
    </Button>
  );
  const request = async () => {
    if (sending) return;
    setSending(true);
    setProblem(null);
    try {
      const answer = await requestTrialAccess(null);
      if (!answer.ok) setProblem(requestFailureMessage(answer.code));
      await refresh(true);
    } finally {
      setSending(false);
    }
  };
  let content: ReactNode;
  if (state.kind === "can_request" || mayAskAgain(state, readAt)) {
    content = (
      <>
        {lead && <p className="type-small">{lead}</p>}
        <div className="ai-access-prompt-row">
          <Button variant="primary" size="sm" onClick={() => void request()} aria-busy={sending || undefined}>
            {sending ? "Sending" : "Request Tuvora access"}
          </Button>
          {ownKey}
          {checkAgain}
        </div>
        {problem && (
          <p className="type-small field-error" role="alert">
            {problem}
          </p>
        )}
      </>
    );
  } else if (state.kind === "pending") {
    content = (
      <>
        <p className="type-small" role="status">
          Requested. You'll get an email when it's on.
        </p>
        <div className="ai-access-prompt-row">
          {checkAgain}
          {ownKey}
        </div>
      </>
    );
  } else {
    if (!ownKey) return null;
    content = <div className="ai-access-prompt-row">{ownKey}</div>;
  }
  return <div className={["ai-access-prompt", center ? "ai-access-prompt-center" : "", className ?? ""].filter(Boolean).join(" ")}>{content}</div>;
}

export function AccessReason({ reason }: { reason: string }) {
  const line = Object.prototype.hasOwnProperty.call(accessReasons, reason) ? accessReasons[reason] : accessReasons.not_requested;
  return (
    <p className="type-small ai-access-reason" role="status">
      {line} <Link to={routes.settings("connections")}>Open AI settings</Link>
    </p>
  );
}
