// The student's look at what an AI request would carry before it goes: each item with its kind,
// label and size, the mode and the number of samples; Send or Cancel. One request is asked at a
// time; the host shows it wherever it is mounted (the main window's background). Without a host
// nothing can be shown, so nothing is sent.
import { useEffect, useSyncExternalStore } from "react";
import { FormDialog } from "../frame";

export interface SendItem {
  kind: string;
  label: string;
  // The item's length in characters.
  chars: number;
}

export interface SendAsk {
  items: SendItem[];
  mode: "quick" | "deep";
  samples: number;
  // Where the request goes, as a sentence.
  destination?: string;
}

interface Pending extends SendAsk {
  answer: (send: boolean) => void;
}

let pending: Pending | null = null;
let hosts = 0;
const listeners = new Set<() => void>();
const tell = () => {
  for (const l of [...listeners]) l();
};

function settle(send: boolean): void {
  const p = pending;
  pending = null;
  tell();
  p?.answer(send);
}

export function confirmSend(items: readonly SendItem[], mode: "quick" | "deep", samples: number, destination?: string): Promise<boolean> {
  if (hosts === 0) return Promise.resolve(false);
  // A newer question replaces one still open, which counts as cancelled.
  if (pending) settle(false);
  return new Promise<boolean>((answer) => {
    pending = { items: [...items], mode, samples, destination, answer };
    tell();
  });
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

// How the tags of a marking check's items read; any other kind is shown as it is given.
const KIND_WORDS: Record<string, string> = { draft: "Your draft", file: "Your work", context: "Brief", rubric: "Rubric" };
export const kindWord = (kind: string) => KIND_WORDS[kind] ?? kind;

export const sizeText = (chars: number) => `${Math.max(0, Math.round(chars)).toLocaleString("en-AU")} ${chars === 1 ? "character" : "characters"}`;

export function ConfirmSendHost() {
  const ask = useSyncExternalStore(subscribe, () => pending);
  useEffect(() => {
    hosts++;
    return () => {
      hosts--;
      if (hosts === 0 && pending) settle(false);
    };
  }, []);
  return (
    <FormDialog open={ask !== null} onClose={() => settle(false)} title="Check what is sent" submitLabel="Send" cancelLabel="Cancel" onSubmit={() => settle(true)} initialFocus="title">
      {ask && (
        <div className="confirm-send">
          <ul className="confirm-send-items">
            {ask.items.map((item, i) => (
              <li key={`${item.kind}-${i}`} className="type-small">
                <span className="type-body-strong">{kindWord(item.kind)}</span> · {item.label} · <span className="num">{sizeText(item.chars)}</span>
              </li>
            ))}
          </ul>
          <p className="type-small">Mode: {ask.mode === "deep" ? "Deep think" : "Quick"}</p>
          <p className="type-small">
            {ask.samples} {ask.samples === 1 ? "sample" : "samples"}, each sending all of this once
          </p>
          {ask.destination && <p className="type-small">{ask.destination}</p>}
        </div>
      )}
    </FormDialog>
  );
}
