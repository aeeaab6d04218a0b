import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button, FormDialog, Input, useApp } from "../frame";
import { startCards } from "./deck";
import { fileCards } from "./filing";
import { cleanPassage, pickedText, proposeCard } from "./highlights";
import { cardKey } from "./scheduler";
import { UnitField } from "./UnitField";
import "./revise.css";

const EDGE = 8;

// Wraps text the student reads or writes (notes, a class's fields): selecting a passage offers
// "Make a card", whose dialog proposes a question and answer and files the card as the student's own.
export function MakeCardArea({ unit, week, source, children }: { unit: string | null; week: number | null; source: string; children: ReactNode }) {
  const area = useRef<HTMLDivElement>(null);
  const [offer, setOffer] = useState<{ text: string; heading: string | null; x: number; y: number } | null>(null);
  const [card, setCard] = useState<{ front: string; back: string } | null>(null);

  useEffect(() => {
    const el = area.current;
    if (!el) return;
    const look = (e: Event) => {
      if (e instanceof KeyboardEvent && e.key === "Escape") return;
      const picked = pickedText(el);
      if (!picked) return setOffer(null);
      const rect = selectionEnd(el);
      setOffer({ ...picked, x: Math.min(window.innerWidth - EDGE - 140, Math.max(EDGE, rect.x)), y: Math.min(window.innerHeight - EDGE - 32, Math.max(EDGE, rect.y + 4)) });
    };
    const gone = () => {
      if (!pickedText(el)) setOffer(null);
    };
    el.addEventListener("mouseup", look);
    el.addEventListener("keyup", look);
    document.addEventListener("selectionchange", gone);
    return () => {
      el.removeEventListener("mouseup", look);
      el.removeEventListener("keyup", look);
      document.removeEventListener("selectionchange", gone);
    };
  }, []);

  return (
    <div ref={area} className="make-card-area">
      {children}
      {offer && (
        <Button
          size="sm"
          className="make-card-offer"
          style={{ position: "fixed", left: offer.x, top: offer.y }}
          aria-label="Make a card from the selected text"
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => {
            setCard(proposeCard(cleanPassage(offer.text), offer.heading));
            setOffer(null);
          }}
        >
          Make a card
        </Button>
      )}
      {card && <MakeCardDialog unit={unit} week={week} source={source} proposed={card} onClose={() => setCard(null)} />}
    </div>
  );
}

function selectionEnd(area: HTMLElement): { x: number; y: number } {
  const field = document.activeElement;
  if ((field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement) && area.contains(field)) {
    const r = field.getBoundingClientRect();
    return { x: r.right - 140, y: r.bottom };
  }
  const selection = document.getSelection();
  if (!selection || !selection.rangeCount) return { x: EDGE, y: EDGE };
  const range = selection.getRangeAt(0).cloneRange();
  range.collapse(false);
  const r = range.getBoundingClientRect?.() ?? { x: EDGE, y: EDGE, bottom: EDGE };
  return { x: r.x, y: r.bottom };
}

function MakeCardDialog({ unit, week, source, proposed, onClose }: { unit: string | null; week: number | null; source: string; proposed: { front: string; back: string }; onClose: () => void }) {
  const { units, toast } = useApp();
  const [front, setFront] = useState(proposed.front);
  const [back, setBack] = useState(proposed.back);
  const [chosen, setChosen] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const target = unit ?? chosen ?? (units.length === 1 ? units[0].code : null);
  const where = target ? (week ? `Goes to ${target}, Week ${String(week).padStart(2, "0")} highlights.` : `Goes to ${target}, Highlights.`) : "Pick the unit it belongs to.";

  const add = async () => {
    if (!target) return setError("Pick the unit it belongs to.");
    setBusy(true);
    try {
      const filed = await fileCards(week ? { unit: target, week, stream: "highlights", source, own: true } : { unit: target, week: null, title: "Highlights", source, own: true }, [{ front, back }]);
      if (filed.added === 0) {
        setError("That question is already in your deck. Change the front to make it a different card.");
        return;
      }
      startCards([cardKey(target, front)]);
      toast(`Card added to ${target}`);
      onClose();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <FormDialog open onClose={onClose} title="Make a card" description={where} submitLabel="Add card" onSubmit={() => void add()} disabled={!front.trim() || !back.trim()} busy={busy}>
      <div
        className="make-card-fields"
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            void add();
          }
        }}
      >
        {!unit && units.length > 1 && <UnitField label="Unit for the card" empty="Choose a unit" value={chosen} onChange={setChosen} />}
        <Input aria-label="Question" value={front} onChange={(e) => setFront(e.target.value)} />
        <textarea className="input revise-answer" aria-label="Answer" value={back} onChange={(e) => setBack(e.target.value)} />
        {error && <p className="type-small revise-error">{error}</p>}
      </div>
    </FormDialog>
  );
}
