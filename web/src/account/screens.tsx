import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { currentUniversity, UNIVERSITIES, universityById } from "../courses";
import {
  AtmosphereBand,
  BusyButton,
  Button,
  Card,
  EmptyState,
  FrameSlotsProvider,
  isDesktopShell,
  NeedAHand,
  platformWording,
  Segmented,
  ServiceMark,
  Skeleton,
} from "../frame";
import { accountMessage } from "./client";
import {
  ChangePasswordForm,
  checkPicker,
  ConfirmEmailForm,
  CreateAccountForm,
  EMPTY_PICK,
  ForgotForm,
  ResetForm,
  SignInForm,
  UniversityForm,
  UniversityPicker,
  type PendingConfirm,
  type PickerValue,
  type ResetReason,
} from "./forms";
import { account, useAccount } from "./store";

// Where the account shows: the sign-in page, the Account card in Settings, the university prompt
// above the pages, and the account slot the sidebar's menu and "Need a hand?" read.

function Checking() {
  return (
    <div role="status" aria-label={platformWording("Checking this Mac")} className="account-skeleton">
      <Skeleton className="w-3/4" />
      <Skeleton className="w-11/12" />
      <Skeleton className="w-2/3" />
    </div>
  );
}

type Mode = "create" | "signin" | "confirm" | "forgot" | "reset";

// Creating an account, signing in, confirming the address and resetting the password, one at a
// time. The page and the signed-out Account card both carry it.
export function AccountFlow({ quiet, headings = true }: { quiet?: boolean; headings?: boolean }) {
  const { status } = useAccount();
  const [mode, setMode] = useState<Mode | null>(null);
  const [handed, setHanded] = useState<{ email: string; reason: ResetReason }>({ email: "", reason: "given" });
  const [pending, setPending] = useState<PendingConfirm | null>(null);
  const [typed, setTyped] = useState<{ name: string; pick: PickerValue } | undefined>(undefined);

  if (!status.known) return <Checking />;
  const shown: Mode = mode ?? (status.email ? "signin" : "create");
  const heading = (text: string) => (headings ? <h2 className="type-section account-heading">{text}</h2> : null);

  if (shown === "confirm" && pending) {
    return (
      <div className="account-flow">
        {heading("Check your email")}
        <ConfirmEmailForm
          pending={pending}
          onDifferentEmail={() => {
            if (pending.reason === "signup") setTyped({ name: pending.name ?? "", pick: pending.pick ?? EMPTY_PICK });
            setMode(pending.reason === "signup" ? "create" : "signin");
          }}
        />
      </div>
    );
  }
  if (shown === "forgot") {
    return (
      <div className="account-flow">
        {heading("Reset your password")}
        <ForgotForm
          startEmail={handed.email}
          onBack={() => setMode("signin")}
          onReset={(email, reason) => {
            setHanded({ email, reason });
            setMode("reset");
          }}
        />
      </div>
    );
  }
  if (shown === "reset") {
    return (
      <div className="account-flow">
        {heading("Reset your password")}
        <ResetForm startEmail={handed.email} reason={handed.reason} onBack={() => setMode("signin")} />
      </div>
    );
  }
  const creating = shown === "create";
  return (
    <div className="account-flow">
      {heading(creating ? "Set up Tuvora" : "Sign in to Tuvora")}
      <Segmented
        label="Create an account or sign in"
        options={[
          { value: "create", label: "Create account" },
          { value: "signin", label: "Sign in" },
        ]}
        value={creating ? "create" : "signin"}
        onChange={(v) => setMode(v as Mode)}
      />
      {creating ? (
        <CreateAccountForm
          key={typed ? `typed-${typed.name}` : "fresh"}
          start={typed}
          quiet={quiet}
          onSignIn={() => setMode("signin")}
          onVerify={(p) => {
            setPending(p);
            setMode("confirm");
          }}
        />
      ) : (
        <SignInForm
          startEmail={status.email ?? ""}
          quiet={quiet}
          onCreate={() => setMode("create")}
          onForgot={(email) => {
            setHanded({ email: email.trim(), reason: "given" });
            setMode("forgot");
          }}
          onResetRequired={(email) => {
            setHanded({ email, reason: "reset-required" });
            setMode("reset");
          }}
          onUnverified={(email) => {
            setPending({ email, reason: "signin" });
            setMode("confirm");
          }}
        />
      )}
    </div>
  );
}

const FEATURES: ReadonlyArray<[string, string]> = [
  ["Deadlines", "Every due date, weight and rubric, read from Canvas"],
  ["Calendar", "Your university timetable or any calendar, with Canvas due dates over it"],
  ["Notes", "Lecture and tutorial notes as plain Markdown in a folder you choose"],
  ["Wemi", "Ask Wemi about your units and your notes, with each unit's AI rules attached"],
];

const NEXT: ReadonlyArray<[string, string]> = [
  ["An AI key, or Tuvora access", "For Wemi, AI marking and clean notes: Claude, OpenAI, Gemini or Grok"],
  ["Canvas token", "Read only. Units, assessments, rubrics and announcements"],
  ["Notes folder", "Where Tuvora writes your notes. Any Markdown editor opens the same files"],
  ["Timetable", "Subscribe to your university timetable or any calendar link"],
];

const CREATING =
  "Your name, your email and a password you choose, sent once to the Tuvora account service over an encrypted connection. We keep your name, your email and a scrambled form of your password that nobody can turn back into the password, including us. We email your address a 6-digit code to confirm it is yours, another only if you ask to reset your password, and a one-line note if somebody tries to sign up with it again. Those emails go through Resend, an email service in the United States, and carry nothing you typed. Nothing else is sent to it, apart from our reply if you write to us from the app. Your address is how you sign in.";

function Rows({ rows }: { rows: ReadonlyArray<[string, string]> }) {
  return (
    <ul className="signin-rows">
      {rows.map(([title, line]) => (
        <li key={title}>
          <span className="type-body-strong">{title}</span>
          <span className="type-small">{line}</span>
        </li>
      ))}
    </ul>
  );
}

// The full-screen page where an account is made or signed in to; once signed in, on to Today.
export function SignInPage() {
  const { status } = useAccount();
  const navigate = useNavigate();
  const wasSignedIn = useRef<boolean | null>(null);
  useEffect(() => {
    if (!status.known) return;
    const signedIn = status.email !== null;
    // Only a sign-in made here moves on; a student who opens the page signed in may switch account.
    if (wasSignedIn.current === false && signedIn) navigate("/today");
    wasSignedIn.current = signedIn;
  }, [status.known, status.email, navigate]);
  const named = UNIVERSITIES.filter((u) => u.canvasHost).slice(0, 3).map((u) => u.short);
  return (
    <div className="signin-page">
      <AtmosphereBand shape="band" className="signin-band" />
      <div className="signin-columns">
        <section className="signin-about">
          <div className="signin-brand">
            <ServiceMark service="tuvora" name="Tuvora" size={28} />
            <span className="type-section">Tuvora</span>
          </div>
          <h1 className="type-display">Your semester in one place</h1>
          <p className="type-body">
            {platformWording(
              "Tuvora pulls your Canvas units, assessments, rubrics and announcements together, keeps your notes as Markdown files in a folder you choose, and lets you ask Wemi about them. Your notes and Canvas data are kept on this Mac. When you ask Wemi, only what the question needs goes to the AI you chose, on your own key or on Tuvora access.",
            )}
          </p>
          <Rows rows={FEATURES} />
          <p className="type-small signin-footer">For {named.join(", ")} and more</p>
        </section>
        <section className="signin-side">
          <Card className="signin-hero" aria-label="Account">
            <AccountFlow />
          </Card>
          <h2 className="type-section">What happens next</h2>
          <Rows rows={NEXT} />
          <details className="signin-creating">
            <summary className="type-body-strong">Creating an account</summary>
            <p className="type-small">{CREATING}</p>
          </details>
          <NeedAHand context={{ where: "signin" }} />
          <p className="type-small">Tuvora is an independent student project, not officially affiliated with or endorsed by any university.</p>
        </section>
      </div>
    </div>
  );
}

type Panel = "none" | "password" | "university" | "signout";
type Note = { text: ReactNode; tone: "ok" | "error" | "info" } | null;

function universityName(university: string | null, other: string | null): string {
  if (university === "other") return other ?? "Other";
  return universityById(university)?.name ?? "Not chosen";
}

// The Account section of Settings.
export function AccountSection() {
  if (!isDesktopShell()) {
    return (
      <Card title="Account">
        <EmptyState title="Nothing to connect here" body="Your account, your keys and your notes folder all belong to the Tuvora desktop app." />
      </Card>
    );
  }
  return <AccountCard />;
}

function AccountCard() {
  const { status, refresh } = useAccount();
  // The held session is read again whenever the card opens, so a change made elsewhere shows here.
  useEffect(() => void refresh(), [refresh]);
  const navigate = useNavigate();
  const [panel, setPanel] = useState<Panel>("none");
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note>(null);
  const open = (p: Panel) => {
    setNote(null);
    setPanel(p);
  };
  const close = () => setPanel("none");

  const signOut = async () => {
    setBusy(true);
    setNote({ text: "Signing out", tone: "info" });
    const answer = await account.signOut();
    setBusy(false);
    if (answer.ok) {
      setNote(null);
      setPanel("none");
      return;
    }
    const m = accountMessage(answer.problem);
    setNote({ text: `${m.title} ${m.body}`, tone: "error" });
  };

  let body: ReactNode;
  if (!status.known) body = <Checking />;
  else if (!status.email) {
    body = (
      <>
        <AccountFlow quiet headings={false} />
        <p className="type-small account-links">
          <Button variant="link" size="sm" className="account-link" onClick={() => navigate("/signin")}>
            Open the sign-in page
          </Button>
        </p>
      </>
    );
  } else {
    body = (
      <>
        <p className="type-small">You sign in with your email and password. Nobody can read your password, including us.</p>
        <dl className="account-rows">
          {status.name && (
            <div>
              <dt>Name</dt>
              <dd>{status.name}</dd>
            </div>
          )}
          <div>
            <dt>Email</dt>
            <dd>{status.email}</dd>
          </div>
          <div>
            <dt>University</dt>
            <dd>
              {universityName(status.university, status.universityOther)}{" "}
              <Button variant="link" size="sm" className="account-link" onClick={() => open("university")}>
                {status.university ? "Change" : "Choose"}
              </Button>
            </dd>
          </div>
          <div>
            <dt>Status</dt>
            <dd>
              <span className="account-connected" aria-hidden="true" /> Active
            </dd>
          </div>
        </dl>
        {panel === "none" && (
          <div className="account-actions">
            <Button variant="outline" onClick={() => open("password")}>
              Change password
            </Button>
            <Button variant="ghost" onClick={() => open("signout")}>
              Sign out
            </Button>
          </div>
        )}
        {panel === "password" && (
          <ChangePasswordForm
            email={status.email}
            onCancel={close}
            onDone={() => {
              close();
              setNote({ text: "Password changed.", tone: "ok" });
            }}
          />
        )}
        {panel === "university" && (
          <UniversityForm
            status={status}
            onCancel={close}
            onDone={() => {
              close();
              setNote({ text: "University saved.", tone: "ok" });
            }}
          />
        )}
        {panel === "signout" && (
          <div className="account-confirm" role="group" aria-label={platformWording("Sign out of this Mac?")}>
            <p className="type-body-strong">{platformWording("Sign out of this Mac?")}</p>
            <p className="type-small">
              {platformWording("Your notes, keys and settings stay on this Mac. Wemi's Tuvora access and help messages wait until you sign in again.")}
            </p>
            <div className="account-actions">
              <BusyButton variant="outline" busy={busy} busyLabel="Signing out" onClick={() => void signOut()}>
                Sign out
              </BusyButton>
              <Button variant="ghost" disabled={busy} onClick={close}>
                Stay signed in
              </Button>
            </div>
          </div>
        )}
      </>
    );
  }
  return (
    <Card title="Your account" aria-label="Your account">
      {body}
      {note && (
        <p className="type-small account-card-note" data-tone={note.tone} role={note.tone === "error" ? "alert" : "status"}>
          {note.text}
        </p>
      )}
    </Card>
  );
}

// Dismissed until the page is loaded again.
let promptDismissed = false;
const dismissWatchers = new Set<() => void>();

export function forgetPromptDismissal(): void {
  promptDismissed = false;
}

// Above every page while a signed-in account has no university.
export function UniversityPrompt({ className }: { className?: string }) {
  const { status, setUniversity } = useAccount();
  const [dismissed, setDismissed] = useState(promptDismissed);
  const start = useMemo<PickerValue>(() => {
    const current = currentUniversity();
    return { university: current && current.id !== "other" ? current.id : "", other: "" };
  }, []);
  const [pick, setPick] = useState<PickerValue>(start);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    const sync = () => setDismissed(promptDismissed);
    dismissWatchers.add(sync);
    return () => void dismissWatchers.delete(sync);
  }, []);

  if (!status.desktop || !status.email || status.university || dismissed) return null;
  const save = async () => {
    if (busy) return;
    setProblem(null);
    const checked = checkPicker(pick);
    if (!checked.ok) {
      setErrors(checked.errors);
      return;
    }
    setErrors({});
    setBusy(true);
    const answer = await setUniversity(checked.choice.university, checked.choice.other);
    setBusy(false);
    if (!answer.ok) setProblem(accountMessage(answer.problem).title);
  };
  const fieldError = errors.university ?? errors.other ?? problem;
  return (
    <div className={className}>
      <section className="notice university-prompt" data-kind="note" aria-label="Which university are you at?">
        <div className="notice-text">
          <p className="type-body-strong notice-title">Which university are you at?</p>
          <p className="type-small notice-body">Tuvora uses it to find your Canvas, your timetable and your semester dates.</p>
          <div className="university-prompt-row">
            <UniversityPicker compact value={pick} onChange={setPick} errors={errors} />
            <BusyButton size="sm" variant="outline" busy={busy} busyLabel="Saving" onClick={() => void save()}>
              Save
            </BusyButton>
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                promptDismissed = true;
                for (const fn of dismissWatchers) fn();
              }}
            >
              Not now
            </Button>
          </div>
          {fieldError && (
            <p className="type-small account-warn" role="alert">
              {fieldError}
            </p>
          )}
        </div>
      </section>
    </div>
  );
}

// Gives the frame's account slot the page's account record.
export function AccountSlot({ children }: { children?: ReactNode }) {
  const { status } = useAccount();
  const value = useMemo(
    () => ({
      account: status.known ? { kind: status.email ? "account" : null, name: status.name, email: status.email } : { kind: null, name: null, email: null },
    }),
    [status.known, status.email, status.name],
  );
  return <FrameSlotsProvider value={value}>{children}</FrameSlotsProvider>;
}
