import { useCallback, useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from "react";
import { UNIVERSITIES } from "../courses";
import { BusyButton, Button, platformWording } from "../frame";

const cx = (...names: Array<string | false | null | undefined>) => names.filter(Boolean).join(" ");
import {
  accountMessage,
  checkEmail,
  checkEmailCode,
  checkName,
  checkPasswordPair,
  checkResetCode,
  codeDigits,
  CONTACT_ADDRESS,
  formatCountdown,
  formatResetCode,
  HAND_MADE_CODE,
  hasForbiddenChar,
  isUniversityInbox,
  NOT_CURRENT_PASSWORD,
  RESET_CODE_MISMATCH,
  type Message,
  type UniversityChoice,
} from "./client";
import { account, setUniversity, type ActionResult, type AccountRecord } from "./store";

// The forms every account action goes through: one runner, one field, one alert, and the messages
// of the client layer.

export const NEW_PASSWORD_HINT = "At least 8 characters, and not your email. A few words you will remember works well.";
const RESEND_COOL_DOWN = 60;

type Errors = Record<string, string>;

// Runs a form's action: checks first (focusing the first field in error), then the action once at a
// time, then the message of whatever went wrong.
export function useFormRunner(formRef: React.RefObject<HTMLFormElement | null>) {
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [errors, setErrors] = useState<Errors>({});
  const [message, setMessage] = useState<Message | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  const run = useCallback(
    async (validate: () => Errors, action: () => Promise<ActionResult>, onProblem?: (problem: string) => boolean | Message) => {
      if (busyRef.current) return;
      const found = validate();
      setMessage(null);
      setProblem(null);
      setErrors(found);
      const first = Object.keys(found)[0];
      if (first) {
        queueMicrotask(() => formRef.current?.querySelector<HTMLElement>(`[data-field="${first}"]`)?.focus());
        return;
      }
      busyRef.current = true;
      setBusy(true);
      try {
        const answer = await action();
        if (!answer.ok) {
          const handled = onProblem?.(answer.problem) ?? false;
          if (handled === true) return;
          setProblem(answer.problem);
          setMessage(handled === false ? accountMessage(answer.problem) : handled);
        }
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [formRef],
  );
  return { busy, errors, setErrors, message, setMessage, problem, run };
}

export function FormAlert({ message }: { message: Message | null }) {
  if (!message) return null;
  return (
    <div role="alert" className="account-alert">
      <strong className="account-alert-title">{message.title}</strong>
      {message.body && <span className="type-small"> {message.body}</span>}
    </div>
  );
}

interface FieldProps extends Omit<React.InputHTMLAttributes<HTMLInputElement>, "onChange"> {
  name: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  hint?: ReactNode;
  error?: string;
}

export function FormField({ name, label, value, onChange, hint, error, className, ...rest }: FieldProps) {
  const id = useId();
  return (
    <div className={cx("field account-field", className)}>
      <label htmlFor={id} className="type-label field-label">
        {label}
      </label>
      <input
        id={id}
        data-slot="input"
        className="input"
        data-field={name}
        value={value}
        aria-invalid={error ? true : undefined}
        aria-describedby={error || hint ? `${id}-note` : undefined}
        onChange={(e) => onChange(e.target.value)}
        {...rest}
      />
      {error ? (
        <span id={`${id}-note`} className="field-error type-small">
          {error}
        </span>
      ) : hint ? (
        <span id={`${id}-note`} className="field-hint type-small">
          {hint}
        </span>
      ) : null}
    </div>
  );
}

function Submit({ busy, busyLabel, children, quiet }: { busy: boolean; busyLabel: string; children: ReactNode; quiet?: boolean }) {
  return (
    <BusyButton type="submit" busy={busy} busyLabel={busyLabel} variant={quiet ? "outline" : "primary"} size={quiet ? "default" : "lg"} className={quiet ? undefined : "account-submit-wide"}>
      {children}
    </BusyButton>
  );
}

function LinkButton({ onClick, children, disabled }: { onClick: () => void; children: ReactNode; disabled?: boolean }) {
  return (
    <Button variant="link" size="sm" className="account-link" onClick={onClick} disabled={disabled}>
      {children}
    </Button>
  );
}

const titleOf = (problem: string) => accountMessage(problem).title;

// The checks of a new password typed twice: a mismatch shows on the second field, the rest on the first.
function pairErrors(errors: Errors, password: string, again: string, email: string): Errors {
  const pw = checkPasswordPair(password, again, email);
  if (!pw.ok) errors[pw.problem === "password-mismatch" ? "again" : "password"] = titleOf(pw.problem);
  return errors;
}

function NewPasswordFields(p: { password: string; again: string; setPassword: (v: string) => void; setAgain: (v: string) => void; errors: Errors }) {
  return (
    <>
      <FormField name="password" label="New password" type="password" autoComplete="new-password" value={p.password} onChange={p.setPassword} error={p.errors.password} hint={NEW_PASSWORD_HINT} />
      <FormField name="again" label="New password again" type="password" autoComplete="new-password" value={p.again} onChange={p.setAgain} error={p.errors.again} />
    </>
  );
}

// University picker.

export interface PickerValue {
  university: string;
  other: string;
}

export const EMPTY_PICK: PickerValue = { university: "", other: "" };

export function checkPicker(value: PickerValue): { ok: true; choice: UniversityChoice } | { ok: false; errors: Errors } {
  if (!UNIVERSITIES.some((u) => u.id === value.university)) return { ok: false, errors: { university: "Choose your university." } };
  if (value.university !== "other") return { ok: true, choice: { university: value.university, other: null } };
  const typed = value.other.trim();
  if (typed === "") return { ok: false, errors: { other: "Say which university." } };
  if (Array.from(typed).length > 80) return { ok: false, errors: { other: "Use at most 80 characters." } };
  if (hasForbiddenChar(typed)) return { ok: false, errors: { other: "Retype the name; it came in with a paste Tuvora cannot send." } };
  return { ok: true, choice: { university: "other", other: typed } };
}

export function UniversityPicker({
  value,
  onChange,
  errors,
  compact,
}: {
  value: PickerValue;
  onChange: (value: PickerValue) => void;
  errors: Errors;
  compact?: boolean;
}) {
  const id = useId();
  const otherRef = useRef<HTMLInputElement>(null);
  const list = UNIVERSITIES;
  const select = (
    <select
      id={id}
      className="input account-select"
      data-field="university"
      aria-label={compact ? "University" : undefined}
      aria-invalid={errors.university ? true : undefined}
      value={value.university}
      onChange={(e) => {
        onChange({ ...value, university: e.target.value });
        if (e.target.value === "other") queueMicrotask(() => otherRef.current?.focus());
      }}
    >
      {value.university === "" && (
        <option value="" disabled>
          Choose your university
        </option>
      )}
      {list.map((u) => (
        <option key={u.id} value={u.id}>
          {u.name}
        </option>
      ))}
    </select>
  );
  const other =
    value.university === "other" ? (
      <input
        ref={otherRef}
        data-slot="input"
        className="input"
        data-field="other"
        aria-label="Which university?"
        placeholder="Which university?"
        aria-invalid={errors.other ? true : undefined}
        value={value.other}
        onChange={(e) => onChange({ ...value, other: e.target.value })}
      />
    ) : null;
  if (compact) {
    return (
      <div className="account-picker-compact">
        {select}
        {other}
      </div>
    );
  }
  return (
    <>
      <div className="field account-field">
        <label htmlFor={id} className="type-label field-label">
          University
        </label>
        {select}
        {errors.university && <span className="field-error type-small">{errors.university}</span>}
      </div>
      {other && (
        <div className="field account-field">
          <span className="type-label field-label" aria-hidden="true">
            Which university?
          </span>
          {other}
          {errors.other && <span className="field-error type-small">{errors.other}</span>}
        </div>
      )}
    </>
  );
}

// Six-digit code input: six boxes over one transparent input that takes typing, pasting and autofill.
export function CodeInput({
  value,
  onChange,
  onComplete,
  invalid,
  disabled,
  focusKey,
  label = "6-digit code",
}: {
  value: string;
  onChange: (digits: string) => void;
  onComplete: (digits: string) => void;
  invalid?: boolean;
  disabled?: boolean;
  focusKey: number;
  label?: string;
}) {
  const ref = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState(false);
  useEffect(() => {
    if (focusKey > 0) ref.current?.focus();
  }, [focusKey]);
  return (
    <div className="account-code" data-invalid={invalid ? "" : undefined} data-disabled={disabled ? "" : undefined}>
      {Array.from({ length: 6 }, (_, i) => (
        <span key={i} className="account-code-box" data-next={focused && i === Math.min(value.length, 5) ? "" : undefined} aria-hidden="true">
          {value[i] ?? ""}
        </span>
      ))}
      <input
        ref={ref}
        className="account-code-input"
        data-field="code"
        aria-label={label}
        aria-invalid={invalid ? true : undefined}
        inputMode="numeric"
        autoComplete="one-time-code"
        maxLength={64}
        disabled={disabled}
        value={value}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        onChange={(e) => {
          const digits = codeDigits(e.target.value);
          onChange(digits);
          if (digits.length === 6 && value.length < 6) onComplete(digits);
        }}
      />
    </div>
  );
}

// The resend row: a 60-second cool-down from the last sending.
export function ResendRow({ sentAt, send, onSent, children }: { sentAt: number; send: () => Promise<ActionResult>; onSent: () => void; children?: ReactNode }) {
  const [now, setNow] = useState(() => Date.now());
  const [sending, setSending] = useState(false);
  const [status, setStatus] = useState<{ text: string; warn: boolean } | null>(null);
  useEffect(() => {
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [sentAt]);
  const left = RESEND_COOL_DOWN - (now - sentAt) / 1000;
  const cooling = left > 0;
  const resend = async () => {
    setSending(true);
    const answer = await send();
    setSending(false);
    if (answer.ok) {
      onSent();
      setStatus({ text: "Sent. A new code can take a minute to arrive; check your spam folder too.", warn: false });
    } else {
      const m = accountMessage(answer.problem);
      setStatus({ text: `${m.title} ${m.body}`, warn: true });
    }
  };
  return (
    <div className="account-resend">
      <div className="account-links">
        <LinkButton onClick={() => void resend()} disabled={sending || cooling}>
          {sending ? "Sending" : cooling ? `Resend code in ${formatCountdown(left)}` : "Resend code"}
        </LinkButton>
        {children}
      </div>
      {status && (
        <p className={cx("type-small", status.warn && "account-warn")} role="status">
          {status.text}
        </p>
      )}
    </div>
  );
}

export interface PendingConfirm {
  email: string;
  reason: "signup" | "signin";
  name?: string;
  pick?: PickerValue;
}

// Create an account.
export function CreateAccountForm({
  start,
  onVerify,
  onSignIn,
  quiet,
}: {
  start?: { name: string; pick: PickerValue };
  onVerify: (pending: PendingConfirm) => void;
  onSignIn?: () => void;
  quiet?: boolean;
}) {
  const form = useRef<HTMLFormElement>(null);
  const r = useFormRunner(form);
  const [name, setName] = useState(start?.name ?? "");
  const [email, setEmail] = useState("");
  const [pick, setPick] = useState<PickerValue>(start?.pick ?? EMPTY_PICK);
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [waved, setWaved] = useState<Set<string>>(new Set());
  const domain = email.slice(email.lastIndexOf("@") + 1).trim().toLowerCase();
  const inboxNote = isUniversityInbox(email) && email.includes("@") && !waved.has(domain);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    let choice: UniversityChoice | null = null;
    void r.run(
      () => {
        const errors: Errors = {};
        const n = checkName(name);
        if (!n.ok) errors.name = titleOf(n.problem);
        const m = checkEmail(email);
        if (!m.ok) errors.email = titleOf(m.problem);
        const p = checkPicker(pick);
        if (p.ok) choice = p.choice;
        else Object.assign(errors, p.errors);
        pairErrors(errors, password, again, email);
        return errors;
      },
      () => account.signUp(name, email, password, choice),
      (problem) => {
        if (problem !== "verify-email") return false;
        onVerify({ email: email.trim().toLowerCase(), reason: "signup", name: name.trim(), pick });
        return true;
      },
    );
  };

  return (
    <form ref={form} noValidate aria-label="Create an account" className="account-form" onSubmit={submit}>
      <FormField name="name" label="Name" autoComplete="name" value={name} onChange={setName} error={r.errors.name} />
      <FormField
        name="email"
        label="Email"
        type="email"
        autoComplete="email"
        spellCheck={false}
        value={email}
        onChange={setEmail}
        error={r.errors.email}
        hint="Use whatever email you want."
      />
      {inboxNote && (
        <p className="type-small account-note" role="note">
          Uni inboxes block Tuvora's emails, so your code won't arrive here. Use a different email.{" "}
          <LinkButton onClick={() => setWaved(new Set([...waved, domain]))}>Use it anyway</LinkButton>
        </p>
      )}
      <UniversityPicker value={pick} onChange={setPick} errors={r.errors} />
      <FormField name="password" label="Password" type="password" autoComplete="new-password" value={password} onChange={setPassword} error={r.errors.password} hint={NEW_PASSWORD_HINT} />
      <FormField name="again" label="Password again" type="password" autoComplete="new-password" value={again} onChange={setAgain} error={r.errors.again} />
      <FormAlert message={r.message} />
      <Submit busy={r.busy} busyLabel="Creating account" quiet={quiet}>
        Create account
      </Submit>
      {onSignIn && (
        <p className="type-small account-links">
          Already have an account? <LinkButton onClick={onSignIn}>Sign in</LinkButton>
        </p>
      )}
    </form>
  );
}

// Sign in.
export function SignInForm({
  startEmail,
  onResetRequired,
  onUnverified,
  onCreate,
  onForgot,
  submitLabel = "Sign in",
  links = true,
  quiet,
}: {
  startEmail?: string;
  onResetRequired: (email: string) => void;
  onUnverified: (email: string) => void;
  onCreate?: () => void;
  onForgot?: (email: string) => void;
  submitLabel?: string;
  links?: boolean;
  quiet?: boolean;
}) {
  const form = useRef<HTMLFormElement>(null);
  const r = useFormRunner(form);
  const [email, setEmail] = useState(startEmail ?? "");
  const [password, setPassword] = useState("");
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void r.run(
      () => {
        const errors: Errors = {};
        const m = checkEmail(email);
        if (!m.ok) errors.email = titleOf(m.problem);
        if (password === "") errors.password = "Enter your password.";
        return errors;
      },
      () => account.signIn(email, password),
      (problem) => {
        if (problem === "reset-required") onResetRequired(email.trim());
        else if (problem === "email-unverified") onUnverified(email.trim().toLowerCase());
        else return false;
        return true;
      },
    );
  };
  return (
    <form ref={form} noValidate aria-label="Sign in" className="account-form" onSubmit={submit}>
      <FormField name="email" label="Email" type="email" autoComplete="username" spellCheck={false} value={email} onChange={setEmail} error={r.errors.email} />
      <FormField name="password" label="Password" type="password" autoComplete="current-password" value={password} onChange={setPassword} error={r.errors.password} />
      <FormAlert message={r.message} />
      <Submit busy={r.busy} busyLabel="Signing in" quiet={quiet}>
        {submitLabel}
      </Submit>
      {links && (
        <p className="type-small account-links">
          {onCreate && (
            <>
              New to Tuvora? <LinkButton onClick={onCreate}>Create an account</LinkButton>
            </>
          )}
          {onForgot && <LinkButton onClick={() => onForgot(email)}>Forgot password?</LinkButton>}
        </p>
      )}
    </form>
  );
}

const INBOX_NOTE_AFTER = 120_000;

// Confirm the e-mail address with the e-mailed code.
export function ConfirmEmailForm({ pending, onDifferentEmail }: { pending: PendingConfirm; onDifferentEmail: () => void }) {
  const form = useRef<HTMLFormElement>(null);
  const r = useFormRunner(form);
  const [code, setCode] = useState("");
  const [focusKey, setFocusKey] = useState(1);
  const [sentAt, setSentAt] = useState(() => Date.now());
  const [opened] = useState(() => Date.now());
  const [late, setLate] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setLate(true), Math.max(0, INBOX_NOTE_AFTER - (Date.now() - opened)));
    return () => clearTimeout(timer);
  }, [opened]);

  const confirm = (digits: string) =>
    void r.run(
      (): Errors => {
        const c = checkEmailCode(digits);
        return c.ok ? {} : { code: titleOf(c.problem) };
      },
      () => account.verifyEmail(pending.email, digits),
      (problem) => {
        if (problem === "wrong-code") {
          setCode("");
          setFocusKey((k) => k + 1);
        }
        return false;
      },
    );
  const signup = pending.reason === "signup";
  return (
    <form
      ref={form}
      noValidate
      aria-label="Confirm your email"
      className="account-form"
      onSubmit={(e) => {
        e.preventDefault();
        confirm(code);
      }}
    >
      <p className="type-body">
        {signup
          ? `We sent a 6-digit code to ${pending.email}. Enter it to finish making your account.`
          : `Your email is not confirmed yet. We sent a 6-digit code to ${pending.email}. Enter it to sign in.`}{" "}
        It expires in 30 minutes.{signup && " If that address already has an account, the email says so instead."}
      </p>
      <p className="type-small">
        Not there yet? Check Junk. Still nothing? <a href={`mailto:${CONTACT_ADDRESS}`}>Email {CONTACT_ADDRESS}</a>
      </p>
      <div className="field account-field">
        <span className="type-label field-label">6-digit code</span>
        <CodeInput
          value={code}
          onChange={setCode}
          onComplete={confirm}
          invalid={!!r.errors.code || r.problem === "wrong-code"}
          disabled={r.busy}
          focusKey={focusKey}
        />
        {r.errors.code && <span className="field-error type-small">{r.errors.code}</span>}
      </div>
      {late && code.length < 6 && isUniversityInbox(pending.email) && (
        <p className="type-small account-note" role="note">
          Not here? Uni inboxes block Tuvora's emails. <LinkButton onClick={onDifferentEmail}>Use a different email</LinkButton>
        </p>
      )}
      <FormAlert message={r.message} />
      <Submit busy={r.busy} busyLabel="Checking">
        Confirm email
      </Submit>
      <ResendRow
        sentAt={sentAt}
        send={() => account.resendCode(pending.email)}
        onSent={() => {
          setSentAt(Date.now());
          setCode("");
          setFocusKey((k) => k + 1);
          r.setMessage(null);
        }}
      >
        <LinkButton onClick={onDifferentEmail}>Use a different email</LinkButton>
      </ResendRow>
    </form>
  );
}

export type ResetReason = "reset-required" | "email-off" | "given";

// Forgot password: ask for an e-mailed code, then choose a new password with it.
export function ForgotForm({ startEmail, onBack, onReset }: { startEmail?: string; onBack: () => void; onReset: (email: string, reason: ResetReason) => void }) {
  const form = useRef<HTMLFormElement>(null);
  const r = useFormRunner(form);
  const [email, setEmail] = useState(startEmail ?? "");
  const [sentAt, setSentAt] = useState<number | null>(null);
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [focusKey, setFocusKey] = useState(0);
  const passwordRef = useRef<HTMLInputElement>(null);
  const emailOff = (problem: string) => {
    if (problem !== "email-off") return false;
    onReset(email.trim(), "email-off");
    return true;
  };

  if (sentAt === null) {
    return (
      <form
        ref={form}
        noValidate
        aria-label="Forgot password"
        className="account-form"
        onSubmit={(e) => {
          e.preventDefault();
          void r.run(
            (): Errors => {
              const m = checkEmail(email);
              return m.ok ? {} : { email: titleOf(m.problem) };
            },
            async () => {
              const answer = await account.forgotPassword(email);
              if (answer.ok) {
                setSentAt(Date.now());
                setFocusKey(1);
              }
              return answer;
            },
            emailOff,
          );
        }}
      >
        <p className="type-body">Enter the email you sign in with.</p>
        <p className="type-small">We will email you a 6-digit code to choose a new password.</p>
        <FormField name="email" label="Email" type="email" autoComplete="username" spellCheck={false} value={email} onChange={setEmail} error={r.errors.email} />
        <FormAlert message={r.message} />
        <Submit busy={r.busy} busyLabel="Sending">
          Send code
        </Submit>
        <p className="type-small account-links">
          <LinkButton onClick={onBack}>Back to sign in</LinkButton>
          <LinkButton onClick={() => onReset(email.trim(), "given")}>Have a reset code?</LinkButton>
        </p>
      </form>
    );
  }
  return (
    <form
      ref={form}
      noValidate
      aria-label="Choose a new password"
      className="account-form"
      onSubmit={(e) => {
        e.preventDefault();
        void r.run(
          () => {
            const errors: Errors = {};
            const c = checkEmailCode(code);
            if (!c.ok) errors.code = titleOf(c.problem);
            pairErrors(errors, password, again, email);
            return errors;
          },
          () => account.resetWithCode(email, code, password),
          (problem) => {
            if (problem === "wrong-code") {
              setCode("");
              setFocusKey((k) => k + 1);
              return false;
            }
            return emailOff(problem);
          },
        );
      }}
    >
      <p className="type-body">If {email.trim().toLowerCase()} has a Tuvora account, we sent it a 6-digit code.</p>
      <p className="type-small">{platformWording("Enter it with a new password. It expires in 30 minutes, and it signs you out of Tuvora on your other Macs.")}</p>
      <div className="field account-field">
        <span className="type-label field-label">6-digit code</span>
        <CodeInput
          value={code}
          onChange={setCode}
          onComplete={() => queueMicrotask(() => passwordRef.current?.focus() ?? form.current?.querySelector<HTMLElement>('[data-field="password"]')?.focus())}
          invalid={!!r.errors.code || r.problem === "wrong-code"}
          disabled={r.busy}
          focusKey={focusKey}
        />
        {r.errors.code && <span className="field-error type-small">{r.errors.code}</span>}
      </div>
      <NewPasswordFields password={password} again={again} setPassword={setPassword} setAgain={setAgain} errors={r.errors} />
      <FormAlert message={r.message} />
      <Submit busy={r.busy} busyLabel="Saving">
        Set new password
      </Submit>
      <ResendRow
        sentAt={sentAt}
        send={() => account.forgotPassword(email)}
        onSent={() => {
          setSentAt(Date.now());
          setCode("");
          r.setMessage(null);
        }}
      >
        <LinkButton
          onClick={() => {
            setSentAt(null);
            setCode("");
            r.setMessage(null);
          }}
        >
          Use a different email
        </LinkButton>
      </ResendRow>
      <p className="type-small account-links">
        <LinkButton onClick={() => onReset(email.trim(), "given")}>Have a reset code?</LinkButton>
      </p>
    </form>
  );
}

const RESET_HEADINGS: Record<string, [string, string]> = {
  "reset-required": ["Your password was reset. Use the code you were given.", "Enter it with a new password. It works once."],
  "email-off": ["Ask for a reset code.", `Tuvora cannot email you a code just now. ${HAND_MADE_CODE}`],
  given: ["Enter the reset code you were given.", "Ten letters and numbers, with a new password. It works once, for three days."],
};

// Reset with a code given by hand.
export function ResetForm({ startEmail, reason, onBack }: { startEmail?: string; reason: ResetReason; onBack: () => void }) {
  const form = useRef<HTMLFormElement>(null);
  const r = useFormRunner(form);
  const [email, setEmail] = useState(startEmail ?? "");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [heading, line] = RESET_HEADINGS[reason] ?? RESET_HEADINGS.given!;
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const c = checkResetCode(code);
    void r.run(
      () => {
        const errors: Errors = {};
        const m = checkEmail(email);
        if (!m.ok) errors.email = titleOf(m.problem);
        if (!c.ok) errors.code = titleOf(c.problem);
        pairErrors(errors, password, again, email);
        return errors;
      },
      () => account.reset(email, c.ok ? c.value : code, password),
      (problem) => (problem === "bad-credentials" ? RESET_CODE_MISMATCH : false),
    );
  };
  return (
    <form ref={form} noValidate aria-label="Reset your password" className="account-form" onSubmit={submit}>
      <p className="type-body-strong">{heading}</p>
      <p className="type-small">{line}</p>
      <FormField name="email" label="Email" type="email" autoComplete="username" spellCheck={false} value={email} onChange={setEmail} error={r.errors.email} />
      <FormField
        name="code"
        label="Reset code"
        autoComplete="one-time-code"
        spellCheck={false}
        placeholder="ABCDE-12345"
        className="account-reset-code"
        value={code}
        onChange={(v) => setCode(formatResetCode(v))}
        error={r.errors.code}
      />
      <NewPasswordFields password={password} again={again} setPassword={setPassword} setAgain={setAgain} errors={r.errors} />
      <FormAlert message={r.message} />
      <Submit busy={r.busy} busyLabel="Saving">
        Set new password
      </Submit>
      <p className="type-small account-links">
        <LinkButton onClick={onBack}>Back to sign in</LinkButton>
      </p>
    </form>
  );
}

// Change the password of the signed-in account.
export function ChangePasswordForm({ email, onDone, onCancel }: { email: string; onDone: () => void; onCancel: () => void }) {
  const form = useRef<HTMLFormElement>(null);
  const r = useFormRunner(form);
  const [current, setCurrent] = useState("");
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void r.run(
      () => {
        const errors: Errors = {};
        if (current === "") errors.current = "Enter your password.";
        pairErrors(errors, password, again, email);
        if (!errors.password && !errors.again && password === current) errors.password = "Choose a password you have not used here.";
        return errors;
      },
      async () => {
        const answer = await account.changePassword(current, password);
        if (answer.ok) onDone();
        return answer;
      },
      (problem) => (problem === "bad-credentials" ? NOT_CURRENT_PASSWORD : false),
    );
  };
  return (
    <form ref={form} noValidate aria-label="Change password" className="account-form" onSubmit={submit}>
      <FormField name="current" label="Current password" type="password" autoComplete="current-password" value={current} onChange={setCurrent} error={r.errors.current} />
      <NewPasswordFields password={password} again={again} setPassword={setPassword} setAgain={setAgain} errors={r.errors} />
      <FormAlert message={r.message} />
      <div className="account-actions">
        <Submit busy={r.busy} busyLabel="Saving" quiet>
          Save password
        </Submit>
        <Button variant="ghost" onClick={onCancel} disabled={r.busy}>
          Cancel
        </Button>
      </div>
    </form>
  );
}

// Choose the university of the signed-in account.
export function UniversityForm({ status, onDone, onCancel }: { status: AccountRecord; onDone: () => void; onCancel: () => void }) {
  const form = useRef<HTMLFormElement>(null);
  const r = useFormRunner(form);
  const [pick, setPick] = useState<PickerValue>({ university: status.university ?? "", other: status.universityOther ?? "" });
  const submit = (e: FormEvent) => {
    e.preventDefault();
    let choice: UniversityChoice | null = null;
    void r.run(
      () => {
        const p = checkPicker(pick);
        if (p.ok) choice = p.choice;
        return p.ok ? {} : p.errors;
      },
      async () => {
        const answer = await setUniversity(choice!.university, choice!.other);
        if (answer.ok) onDone();
        return answer;
      },
      (problem) => ({ title: titleOf(problem), body: "", retry: false }),
    );
  };
  return (
    <form ref={form} noValidate aria-label="Choose your university" className="account-form" onSubmit={submit}>
      <UniversityPicker value={pick} onChange={setPick} errors={r.errors} />
      <FormAlert message={r.message} />
      <div className="account-actions">
        <Submit busy={r.busy} busyLabel="Saving" quiet>
          Save
        </Submit>
        <Button variant="ghost" onClick={onCancel} disabled={r.busy}>
          Cancel
        </Button>
      </div>
    </form>
  );
}
