import { useEffect, useId, useState, type KeyboardEvent } from "react";
import "./help.css";
import { SUPPORT_EMAIL } from "../update";
import { FormDialog } from "../ui";
import { codePoints, loadHelpDetails, sendHelp, type HelpCode, type HelpContext, type HelpDetails } from "./api";
import { HELP_MAX, helpDetailsLine, helpMessageFor } from "./model";

type SendState = { kind: "writing" } | { kind: "sending" } | { kind: "sent" } | { kind: "failed"; code: HelpCode };

export interface HelpDialogProps {
  open: boolean;
  onClose: () => void;
  context: HelpContext;
  email: string | null;
}

// The message form. What was typed stays for the next opening unless it was sent.
export function HelpDialog({ open, onClose, context, email }: HelpDialogProps) {
  const [message, setMessage] = useState("");
  const [includeDetails, setIncludeDetails] = useState(true);
  const [details, setDetails] = useState<HelpDetails | null>(null);
  const [state, setState] = useState<SendState>({ kind: "writing" });
  const fieldId = useId();
  const hintId = useId();

  useEffect(() => {
    if (!open) return;
    let live = true;
    void loadHelpDetails().then((d) => live && setDetails(d));
    return () => {
      live = false;
    };
  }, [open]);

  const close = () => {
    if (state.kind === "sent") {
      setMessage("");
      setState({ kind: "writing" });
    }
    onClose();
  };

  const send = async () => {
    if (state.kind === "sending") return;
    if (state.kind === "sent") {
      close();
      return;
    }
    setState({ kind: "sending" });
    const result = await sendHelp({ message, includeDetails, context });
    setState(result.ok ? { kind: "sent" } : { kind: "failed", code: result.code ?? "unavailable" });
  };

  const keyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      void send();
    }
  };

  const replyTo = email ?? "your account's email";
  const sent = state.kind === "sent";
  const sending = state.kind === "sending";
  const left = HELP_MAX - codePoints(message);
  const failure = state.kind === "failed" ? helpMessageFor(state.code, message) : null;

  return (
    <FormDialog
      open={open}
      onClose={close}
      title={sent ? "Message sent" : "Need a hand?"}
      description={sent ? undefined : `Write to the Tuvora team. We reply by email, to ${replyTo}.`}
      submitLabel={sent ? "Done" : sending ? "Sending" : "Send"}
      busy={sending}
      onSubmit={() => void send()}
    >
      {sent ? (
        <p role="status" className="type-body">{`Sent. We'll reply to ${replyTo}.`}</p>
      ) : (
        <div className="help-form">
          <label className="type-label" htmlFor={fieldId}>
            Your message
          </label>
          <textarea
            id={fieldId}
            name="help-message"
            className="input help-message"
            rows={6}
            maxLength={HELP_MAX}
            placeholder="What were you trying to do, and what happened?"
            aria-invalid={state.kind === "failed" && state.code === "bad_request" ? true : undefined}
            aria-describedby={left < 500 ? hintId : undefined}
            disabled={sending}
            value={message}
            onChange={(e) => {
              setMessage(e.target.value);
              if (state.kind === "failed") setState({ kind: "writing" });
            }}
            onKeyDown={keyDown}
          />
          {left < 500 && (
            <p id={hintId} className="type-small num">{`${left} characters left`}</p>
          )}
          <label className="settings-check">
            <input type="checkbox" name="help-include-details" checked={includeDetails} disabled={sending} onChange={(e) => setIncludeDetails(e.target.checked)} />
            <span className="type-body">Include app version and where I am</span>
          </label>
          {includeDetails ? (
            <p className="type-small">
              Adds: <code className="help-details">{helpDetailsLine(details, context.where)}</code>
            </p>
          ) : (
            <p className="type-small">Only your message goes, with your account's email to reply to.</p>
          )}
          {failure && state.kind === "failed" && (
            <p role="alert" className="type-small help-failure">
              <span className="help-failure-title">{failure.title}</span> {failure.body}
              {state.code !== "offline" && state.code !== "bad_request" && (
                <>
                  {" "}
                  <a href={`mailto:${SUPPORT_EMAIL}`}>{`Email ${SUPPORT_EMAIL}`}</a>
                </>
              )}
            </p>
          )}
        </div>
      )}
    </FormDialog>
  );
}
