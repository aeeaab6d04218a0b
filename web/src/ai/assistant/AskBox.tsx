// The home's ask box: the composer, bound to the assistant, that takes the question to Wemi's page,
// with the starters in one row beneath it while the box is empty. Starters that do not fit the row
// are hidden and out of the tab order.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useLocation, useNavigate } from "react-router";
import { Button, routes } from "../../frame";
import { Composer } from "./composer";
import { MarkControl } from "./MarkControl";
import { ScopeChip } from "./ScopeChip";
import type { Starter } from "./starters";
import { useAssistant, type AskOptions } from "./state";

// The space between two starters in the row.
export const STARTER_GAP = 20;

// How many of the widths fit one after another, with the gap between them, in the room.
export function startersThatFit(widths: readonly number[], room: number): number {
  let used = 0;
  for (let i = 0; i < widths.length; i++) {
    used += widths[i]! + (i > 0 ? STARTER_GAP : 0);
    if (used > room) return i;
  }
  return widths.length;
}

export function AskBox({
  starters,
  placeholder = "Ask about your units, files and notes",
  box,
  onPick,
  align = "center",
}: {
  starters: readonly Starter[];
  placeholder?: string;
  box?: ReactNode;
  onPick?: (text: string) => void;
  align?: "start" | "center";
}) {
  const a = useAssistant();
  const navigate = useNavigate();
  const here = useLocation().pathname;
  const input = useRef<HTMLTextAreaElement>(null);
  const row = useRef<HTMLDivElement>(null);
  const [fit, setFit] = useState(starters.length);

  const toPage = () => {
    if (here !== routes.wemi()) navigate(routes.wemi());
  };
  const ask = (text: string, options?: AskOptions) => {
    toPage();
    return a.ask(text, options);
  };
  const pick = (s: Starter) => {
    if (!("text" in s)) {
      navigate(s.to);
      return;
    }
    if (box && onPick) {
      onPick(s.text);
      return;
    }
    // A suggestion ending in a space waits in the box for the student to finish it.
    if (/\s$/.test(s.text)) {
      a.setDraft(s.text);
      input.current?.focus();
      return;
    }
    void ask(s.text).then((taken) => {
      if (!taken) a.setDraft(s.text);
    });
  };

  const showRow = a.draft === "" && starters.length > 0;
  const wraps = box !== undefined;
  useLayoutEffect(() => {
    const el = row.current;
    if (!el || wraps) return;
    const measure = () => {
      const widths = [...el.children].map((c) => (c as HTMLElement).offsetWidth);
      setFit(el.clientWidth > 0 ? startersThatFit(widths, el.clientWidth) : widths.length);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [showRow, wraps, starters]);

  const chips = starters.map((s, i) => {
    const hidden = !wraps && i >= fit;
    return (
      <Button
        key={s.label}
        size="sm"
        variant="outline"
        className="wemi-starter"
        disabled={a.busy && "text" in s}
        title={"to" in s ? s.hint : undefined}
        tabIndex={hidden ? -1 : undefined}
        aria-hidden={hidden || undefined}
        data-hidden={hidden || undefined}
        onClick={() => pick(s)}
      >
        {s.label}
      </Button>
    );
  });

  return (
    <div className="wemi-askbox" data-align={align}>
      {box}
      {!box && (
        <Composer
          placeholder={placeholder}
          onAsk={ask}
          attachGlyph="plus"
          boxRef={input}
          onFiles={(files) => void a.addFiles(files)}
          onLongPaste={(text) => void a.addPastedText(text)}
          // A project on an assessment folder can be marked from its home too.
          lead={a.scope.kind === "project" && a.projectIsWorkspace ? (
              <>
                <ScopeChip />
                <MarkControl composer={input} noticeSaysIt={false} />
              </>
            ) : undefined}
          notice={a.attachError}
          noticeTone="warn"
        />
      )}
      {(showRow || wraps) && (
        <div ref={row} className={wraps ? "wemi-starters wemi-starters-wrap" : "wemi-starters wemi-starters-row"} role="group" aria-label="Suggestions">
          {chips}
        </div>
      )}
    </div>
  );
}
