// The box the student asks in: the draft, files picked, pasted or dropped (as chips through the
// attachment handler, or as pictures the box keeps itself), dictation, Enter to send (never while an
// input method is composing), and Stop while a turn runs. The box grows with its text, then scrolls.
import { useEffect, useLayoutEffect, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { Button, ToggleChip, platformWording, useApp } from "../../frame";
import type { Focus } from "../turn";
import { attachLimits, attachmentAvailable, chipMeta, isLongPaste, type ChatAttachment } from "../turn";
import { elapsedText, useDictation } from "./dictation";
import { ScopeChip } from "./ScopeChip";
import { useAssistant } from "./state";

// The box grows with its text up to this height, then scrolls.
export const BOX_MAX_PX = 220;

// The box's height for the height its content needs, and whether it scrolls.
export function boxHeight(contentHeight: number): { height: number; scrolls: boolean } {
  return { height: Math.min(Math.ceil(contentHeight), BOX_MAX_PX), scrolls: contentHeight > BOX_MAX_PX };
}

// Sizes a text area to its content: measured again when its text or its width changes.
export function useGrowingBox(box: RefObject<HTMLTextAreaElement | null>, text: string): void {
  const fit = () => {
    const el = box.current;
    if (!el) return;
    // Emptied first, so the content's height is measured, not the box's.
    el.style.height = "auto";
    const { height, scrolls } = boxHeight(el.scrollHeight);
    el.style.height = `${height}px`;
    el.style.overflowY = scrolls ? "auto" : "hidden";
  };
  useLayoutEffect(fit, [text]);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver !== "function") return;
    let width = el.clientWidth;
    const watch = new ResizeObserver(() => {
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      fit();
    });
    watch.observe(el);
    return () => watch.disconnect();
    // The box element lives as long as the composer, so one watcher does.
  }, []);
}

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

// Pictures a composer without an attachment handler takes itself.
export const PICTURE_TYPES: readonly string[] = ["image/png", "image/jpeg", "image/gif", "image/webp"];
export const PICTURE_BYTES = 5_242_880;
export const PICTURE_TYPE_REFUSAL = "Attach a PNG, JPEG, GIF or WebP image";
export const PICTURE_SIZE_REFUSAL = "Images need to be under 5 MB";
export const PICTURE_ONLY_QUESTION = "What's in this image?";

// Why a picture is not taken, or null when it is.
export function pictureRefusal(file: { type: string; size: number }): string | null {
  if (!PICTURE_TYPES.includes(file.type.split(";")[0]!.trim().toLowerCase())) return PICTURE_TYPE_REFUSAL;
  if (file.size >= PICTURE_BYTES) return PICTURE_SIZE_REFUSAL;
  return null;
}

// What a paste or a drop hands the composer: every file to the attachment handler when there is one;
// else only the first picture (the first file when none is a picture, to be refused); a long pasted
// text to its handler; otherwise the ordinary paste.
export type Incoming<F> = { take: "files"; files: F[] } | { take: "picture"; file: F } | { take: "long"; text: string } | { take: "default" };

export function incoming<F extends { type: string }>(files: readonly F[], text: string | null, has: { files: boolean; longPaste: boolean }): Incoming<F> {
  const anyPicture = files.some((f) => f.type.startsWith("image/"));
  if (files.length > 0 && (has.files || anyPicture || text === null)) {
    if (has.files) return { take: "files", files: [...files] };
    return { take: "picture", file: files.find((f) => f.type.startsWith("image/")) ?? files[0]! };
  }
  if (text !== null && has.longPaste && isLongPaste(text)) return { take: "long", text };
  return { take: "default" };
}

// The question a send carries: the trimmed text, a picture's own question when a picture goes alone,
// or null when there is nothing to send.
export function sendText(text: string, pictures: number, attachments: number): string | null {
  const t = text.trim();
  if (t !== "") return t;
  if (attachments > 0) return "";
  return pictures > 0 ? PICTURE_ONLY_QUESTION : null;
}

export interface Chip {
  id: string;
  name: string;
  kind: ChatAttachment["kind"];
  meta: string;
  available: boolean;
}

export const chipOf = (att: ChatAttachment): Chip => ({ id: att.id, name: att.name, kind: att.kind, meta: chipMeta(att), available: attachmentAvailable(att) });

const KIND_GLYPH: Record<ChatAttachment["kind"], string> = { pdf: "PDF", docx: "DOC", pptx: "PPT", xlsx: "XLS", csv: "CSV", text: "TXT", image: "IMG" };

export interface ComposerProps {
  placeholder: string;
  disabled?: boolean;
  // Asks in place of the store's own `ask`: the home's box goes to Wemi's page first.
  onAsk?: AssistantAsk;
  attachGlyph?: "clip" | "plus";
  boxRef?: RefObject<HTMLTextAreaElement | null>;
  // Every picked, dropped or pasted file goes here; without it the composer takes pictures itself.
  onFiles?: (files: File[]) => void;
  // A paste longer than the chip limit goes here instead of into the box.
  onLongPaste?: (text: string) => void;
  // What the chips' open action does, and how it reads.
  onOpenAttachment?: (id: string) => void;
  openAttachmentLabel?: string;
  // Above the text: the scope chip by default.
  lead?: ReactNode;
  notice?: string | null;
  noticeTone?: "quiet" | "warn";
  // After the main button: the talk button.
  trailing?: ReactNode;
  // While a voice call holds the microphone the box offers no dictation (and stops one running).
  noDictation?: boolean;
}

type AssistantAsk = ReturnType<typeof useAssistant>["ask"];

interface Picture {
  url: string;
  name: string;
}

export function Composer({
  placeholder,
  disabled = false,
  onAsk,
  attachGlyph = "clip",
  boxRef,
  onFiles,
  onLongPaste,
  onOpenAttachment,
  openAttachmentLabel,
  lead,
  notice = null,
  noticeTone = "quiet",
  trailing,
  noDictation = false,
}: ComposerProps) {
  const a = useAssistant();
  const [pictures, setPictures] = useState<Picture[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [preview, setPreview] = useState<Picture | null>(null);
  const [over, setOver] = useState(0);
  const ownBox = useRef<HTMLTextAreaElement>(null);
  const box = boxRef ?? ownBox;
  const picker = useRef<HTMLInputElement>(null);
  const dictation = useDictation(a.draft, a.setDraft);
  const dictating = dictation.phase !== "idle";
  const stopDictation = dictation.stop;
  useEffect(() => {
    if (noDictation) stopDictation();
  }, [noDictation, stopDictation]);
  useGrowingBox(box, a.draft);

  const send = async () => {
    if (disabled || a.busy) return;
    const text = a.draft;
    const images = pictures;
    const question = sendText(text, images.length, a.pendingAttachments.length);
    if (question === null) return;
    dictation.stop();
    dictation.clearError();
    a.setDraft("");
    setPictures([]);
    setError(null);
    const taken = await (onAsk ?? a.ask)(question, { images: images.map((p) => p.url), attachments: a.pendingAttachments, context: a.context, fromComposer: true });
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

  const takePicture = (file: File) => {
    const refusal = pictureRefusal(file);
    if (refusal) {
      setError(refusal);
      return;
    }
    setError(null);
    void readDataUrl(file).then(
      (url) => setPictures((p) => [...p, { url, name: file.name || "Pasted image" }].slice(-MAX_PICTURES)),
      () => setError(`Couldn't read ${file.name || "that picture"}`),
    );
  };

  // Files and long texts from a paste, a drop or the picker, as the handlers given take them.
  const hand = (files: File[], text: string | null): boolean => {
    const got = incoming(files, text, { files: !!onFiles, longPaste: !!onLongPaste });
    if (got.take === "files") onFiles!(got.files);
    else if (got.take === "picture") takePicture(got.file);
    else if (got.take === "long") onLongPaste!(got.text);
    else return false;
    return true;
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    if (hand([...e.clipboardData.files], e.clipboardData.getData("text/plain"))) e.preventDefault();
  };

  const dropping = {
    onDragEnter: (e: DragEvent) => {
      if (disabled || !e.dataTransfer?.types.includes("Files")) return;
      e.preventDefault();
      setOver((n) => n + 1);
    },
    onDragLeave: () => setOver((n) => Math.max(0, n - 1)),
    onDragOver: (e: DragEvent) => {
      if (!disabled) e.preventDefault();
    },
    onDrop: (e: DragEvent) => {
      setOver(0);
      if (disabled) return;
      const files = [...(e.dataTransfer?.files ?? [])];
      if (files.length === 0) return;
      // Taken here: the chat view around it sees the drop as handled.
      e.preventDefault();
      hand(files, null);
    },
  };

  const app = useApp();
  const toggle = (f: Focus) => a.setFocus(a.focus.includes(f) ? a.focus.filter((x) => x !== f) : [...a.focus, f]);
  const chips = a.pendingAttachments.map(chipOf);
  const empty = sendText(a.draft, pictures.length, chips.length) === null;
  const fault = error ?? dictation.error;
  const shown = fault ?? notice;
  return (
    <div className="wemi-composer" data-disabled={disabled || undefined} data-over={over > 0 || undefined} {...dropping}>
      <div className="wemi-lead">
        {lead ?? <ScopeChip />}
        {a.context?.label && (
          <span className="wemi-chip">
            About: {a.context.label}
            <button type="button" aria-label="Remove what this is about" onClick={a.clearContext}>
              ×
            </button>
          </span>
        )}
      </div>
      {pictures.length > 0 && (
        <div className="wemi-pictures" role="group" aria-label="Pictures">
          {pictures.map((p, i) => (
            <span key={`${i}-${p.url.length}`} className="wemi-picture">
              <button type="button" className="wemi-picture-open" aria-label={`Preview ${p.name}`} onClick={() => setPreview(p)}>
                <img src={p.url} alt="" width={64} height={64} />
              </button>
              <button type="button" aria-label={`Remove ${p.name}`} onClick={() => setPictures((all) => all.filter((_, j) => j !== i))}>
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      {chips.length > 0 && (
        <div className="wemi-chips" role="group" aria-label="Attached files">
          {chips.map((c) => (
            <span key={c.id} className="wemi-chip wemi-file-chip" data-testid="wemi-chip" data-available={c.available || undefined}>
              <span className="wemi-chip-kind" aria-hidden="true">
                {KIND_GLYPH[c.kind]}
              </span>
              <span className="wemi-chip-text">
                <span className="wemi-chip-name">{c.name}</span>
                <span className="wemi-chip-meta">{c.meta}</span>
              </span>
              {onOpenAttachment && (
                <button type="button" title={`Open ${c.name}`} onClick={() => onOpenAttachment(c.id)}>
                  {openAttachmentLabel ?? "Open"}
                </button>
              )}
              <button type="button" aria-label={`Remove ${c.name}`} onClick={() => a.removeAttachment(c.id)}>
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
        placeholder={dictating ? "Listening…" : placeholder}
        rows={1}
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
          multiple={!!onFiles}
          accept={onFiles ? attachLimits.accept.join(",") : PICTURE_TYPES.join(",")}
          hidden
          onChange={(e) => {
            const files = [...(e.target.files ?? [])];
            e.target.value = "";
            if (files.length > 0) hand(files, null);
          }}
        />
        <Button
          variant="ghost"
          size="sm"
          disabled={disabled}
          aria-label={onFiles ? "Attach files" : "Attach an image"}
          title={onFiles ? "Attach files" : "Attach an image"}
          onClick={() => picker.current?.click()}
        >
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
        ) : dictating ? (
          <Button variant="outline" size="sm" disabled={dictation.phase === "starting"} onClick={dictation.stop}>
            Stop dictating
          </Button>
        ) : empty && dictation.offered && !noDictation ? (
          <Button variant="outline" size="sm" disabled={disabled} onClick={() => void dictation.start()}>
            Dictate
          </Button>
        ) : (
          <>
            {!disabled && !empty && (
              <kbd className="wemi-shortcut" aria-hidden="true">
                {platformWording("⌘↵")}
              </kbd>
            )}
            <Button variant="primary" size="sm" disabled={disabled || empty} onClick={() => void send()}>
              Send
            </Button>
          </>
        )}
        {trailing}
      </div>
      {dictation.phase === "listening" && (
        <p className="type-small wemi-listening" role="status">
          <span className="wemi-listening-dot" aria-hidden="true" />
          Recording <span className="wemi-listening-time">{elapsedText(dictation.elapsed)}</span>
        </p>
      )}
      {shown && (
        <p className="type-small wemi-notice" data-tone={fault ? "warn" : noticeTone} role={fault ? "alert" : "status"}>
          {shown}
        </p>
      )}
      {preview && (
        <div className="wemi-preview" role="dialog" aria-modal="true" aria-label="Image preview" onClick={() => setPreview(null)} onKeyDown={(e) => e.key === "Escape" && setPreview(null)}>
          <img src={preview.url} alt="Attached image preview" />
          <Button variant="ghost" size="sm" autoFocus onClick={() => setPreview(null)}>
            Close
          </Button>
        </div>
      )}
    </div>
  );
}
