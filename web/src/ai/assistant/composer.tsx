// The box the student asks in: the draft, pasted text and pictures, picked files as chips, Enter to
// send (never while an input method is composing), and Stop while a turn runs.
import { useRef, useState, type ClipboardEvent, type KeyboardEvent, type RefObject } from "react";
import { Button, ToggleChip, platformWording, useApp } from "../../frame";
import type { Focus } from "../turn";
import { isLongPaste } from "../turn";
import { ScopeChip } from "./ScopeChip";
import { useAssistant } from "./state";

// A question carries at most this many pictures; further pasted ones are left out.
export const MAX_PICTURES = 4;

export function placeholderFor(scope: ReturnType<typeof useAssistant>["scope"], unitName: (code: string) => string): string {
  if (scope.kind === "none") return "Ask about your units, files and notes";
  if (scope.kind === "project" && scope.wemi) return `Ask Wemi about ${scope.label || "this project"}`;
  return `Ask about ${scope.unit ? unitName(scope.unit) : "this project"}`;
}

const readDataUrl = (file: Blob) =>
  new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });

export interface ComposerProps {
  placeholder: string;
  disabled?: boolean;
  // Asks in place of the store's own `ask`: the home's box goes to Wemi's page first.
  onAsk?: AssistantAsk;
  attachGlyph?: "clip" | "plus";
  boxRef?: RefObject<HTMLTextAreaElement | null>;
}

type AssistantAsk = ReturnType<typeof useAssistant>["ask"];

export function Composer({ placeholder, disabled = false, onAsk, attachGlyph = "clip", boxRef }: ComposerProps) {
  const a = useAssistant();
  const [pictures, setPictures] = useState<string[]>([]);
  const ownBox = useRef<HTMLTextAreaElement>(null);
  const box = boxRef ?? ownBox;
  const picker = useRef<HTMLInputElement>(null);

  const send = async () => {
    if (disabled || a.busy) return;
    const text = a.draft;
    const images = pictures;
    a.setDraft("");
    setPictures([]);
    const taken = await (onAsk ?? a.ask)(text, { images, attachments: a.pendingAttachments, context: a.context, fromComposer: true });
    if (!taken) {
      a.setDraft(text);
      setPictures(images);
      box.current?.focus();
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    void send();
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const images = [...e.clipboardData.files].filter((f) => f.type.startsWith("image/"));
    if (images.length > 0) {
      e.preventDefault();
      const room = MAX_PICTURES - pictures.length;
      void Promise.all(images.slice(0, Math.max(0, room)).map(readDataUrl)).then((urls) => setPictures((p) => [...p, ...urls].slice(0, MAX_PICTURES)));
      return;
    }
    const text = e.clipboardData.getData("text/plain");
    if (isLongPaste(text)) {
      e.preventDefault();
      void a.addPastedText(text);
    }
  };

  const app = useApp();
  const toggle = (f: Focus) => a.setFocus(a.focus.includes(f) ? a.focus.filter((x) => x !== f) : [...a.focus, f]);
  const empty = a.draft.trim() === "" && a.pendingAttachments.length === 0 && pictures.length === 0;
  return (
    <div className="wemi-composer" data-disabled={disabled || undefined}>
      <div className="wemi-lead">
        <ScopeChip />
        {a.context?.label && (
          <span className="wemi-chip">
            About: {a.context.label}
            <button type="button" aria-label="Remove what this is about" onClick={a.clearContext}>
              ×
            </button>
          </span>
        )}
      </div>
      {(a.pendingAttachments.length > 0 || pictures.length > 0) && (
        <div className="wemi-chips">
          {pictures.map((src, i) => (
            <span key={`p${i}`} className="wemi-chip">
              <img src={src} alt="" width={24} height={24} />
              <button type="button" aria-label="Remove picture" onClick={() => setPictures((p) => p.filter((_, j) => j !== i))}>
                ×
              </button>
            </span>
          ))}
          {a.pendingAttachments.map((att) => (
            <span key={att.id} className="wemi-chip" data-testid="wemi-chip">
              <button type="button" className="wemi-chip-name" onClick={() => a.showDoc(att)}>
                {att.name}
              </button>
              <button type="button" aria-label={`Remove ${att.name}`} onClick={() => a.removeAttachment(att.id)}>
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      <textarea
        ref={box}
        className="wemi-input"
        aria-label="Message Wemi"
        placeholder={placeholder}
        rows={2}
        value={a.draft}
        disabled={disabled}
        onChange={(e) => a.setDraft(e.target.value)}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
      />
      <div className="wemi-composer-row">
        <input
          ref={picker}
          type="file"
          multiple
          hidden
          onChange={(e) => {
            const files = [...(e.target.files ?? [])];
            e.target.value = "";
            void a.addFiles(files);
          }}
        />
        <Button variant="ghost" size="sm" disabled={disabled} aria-label="Attach files" title="Attach files" onClick={() => picker.current?.click()}>
          {attachGlyph === "plus" ? "+" : "Attach"}
        </Button>
        {app.live.vault && (
          <span title="Search your notes first">
            <ToggleChip on={a.focus.includes("notes")} onClick={() => toggle("notes")}>
              Notes
            </ToggleChip>
          </span>
        )}
        {app.live.canvasConfigured && (
          <span title="Check your Canvas units first">
            <ToggleChip on={a.focus.includes("canvas")} onClick={() => toggle("canvas")}>
              Canvas
            </ToggleChip>
          </span>
        )}
        {!a.trial && (
          <span title={a.mode === "deep" ? "Deep thinking is on" : "Think deeper, with your deep model"}>
            <ToggleChip on={a.mode === "deep"} disabled={a.busy} onClick={() => a.setMode(a.mode === "deep" ? "quick" : "deep")}>
              Think
            </ToggleChip>
          </span>
        )}
        <span className="wemi-composer-space" />
        {a.busy ? (
          <Button variant="outline" size="sm" onClick={a.stop}>
            Stop
          </Button>
        ) : (
          <Button variant="primary" size="sm" disabled={disabled || empty} title={`Send (${platformWording("⌘↵")})`} onClick={() => void send()}>
            Send
          </Button>
        )}
      </div>
    </div>
  );
}
