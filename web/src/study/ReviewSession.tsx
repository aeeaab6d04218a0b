import { useEffect, useRef, useState } from "react";
import { Button, Card, ProgressLine } from "../frame";
import { todayDay } from "./days";
import { recordReview, type Deck } from "./deck";
import { useRevisePieces } from "./pieces";
import { intervalLabel, minutesLabel, queueMinutes, type Grade } from "./scheduler";

const BUTTONS: { grade: Grade; label: string; key: string }[] = [
  { grade: 1, label: "Again", key: "1" },
  { grade: 3, label: "Hard", key: "2" },
  { grade: 4, label: "Good", key: "3" },
  { grade: 5, label: "Easy", key: "4" },
];

const typing = (el: Element | null) => !!el && (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement || (el as HTMLElement).isContentEditable);

export function ReviewSession({ deck, onStop }: { deck: Deck | null; onStop: () => void }) {
  const [graded, setGraded] = useState(0);
  const [shownKey, setShownKey] = useState<string | null>(null);
  const pieces = useRevisePieces();
  const today = todayDay();
  const card = deck?.queue[0] ?? null;
  const revealed = card !== null && shownKey === card.key;
  const exam = card?.unit ? pieces.examDays?.().get(card.unit.toUpperCase()) : undefined;

  const grade = (g: Grade) => {
    if (!card || !revealed) return;
    recordReview(card.key, g, today);
    setGraded((n) => n + 1);
    setShownKey(null);
  };

  // The keys read the card on screen through a ref, so a key pressed right after a render never
  // meets the listener of the render before.
  const latest = useRef({ card, revealed, grade, onStop });
  latest.current = { card, revealed, grade, onStop };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const now = latest.current;
      if (e.metaKey || e.ctrlKey || e.altKey || e.shiftKey || typing(document.activeElement)) return;
      if (e.key === "Escape") {
        e.preventDefault();
        now.onStop();
      } else if (now.card && (e.key === " " || e.key === "Enter") && !now.revealed) {
        e.preventDefault();
        setShownKey(now.card.key);
      } else if (now.card && now.revealed) {
        const b = BUTTONS.find((x) => x.key === e.key);
        if (b) {
          e.preventDefault();
          now.grade(b.grade);
        }
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!deck) return null;
  if (!card) {
    const next = deck.scheduled.map((c) => c.sched.due).filter((d) => d > today).sort()[0];
    return (
      <Card className="revise-session-done">
        <p className="type-heading">{graded ? `${graded} reviewed. That is everything due today.` : "Nothing is due right now."}</p>
        <p className="type-small">{next ? `The next cards come back on ${next}.` : "Each card comes back when it is next due."}</p>
        <Button variant="primary" onClick={onStop}>
          Back to Revise
        </Button>
      </Card>
    );
  }
  const total = graded + deck.queue.length;
  return (
    <Card className="revise-session" data-testid="review-card">
      <div className="revise-session-head type-small num">
        <span>
          Card {graded + 1} of {total} · {minutesLabel(queueMinutes(deck.queue))} left
        </span>
        <Button size="sm" variant="ghost" onClick={onStop}>
          Stop
        </Button>
      </div>
      <ProgressLine value={total ? graded / total : 0} />
      <p className="type-small">
        {card.unit ?? "Other"} · {card.setTitle}
        {card.stored.lapses > 0 && ` · Missed ${card.stored.lapses} ${card.stored.lapses === 1 ? "time" : "times"}`}
      </p>
      <p className="type-heading revise-front">{card.front}</p>
      {revealed ? (
        <>
          <p className="type-body revise-back">{card.back}</p>
          <div className="revise-grades">
            {BUTTONS.map((b) => (
              <Button key={b.grade} onClick={() => grade(b.grade)}>
                {b.label} <span className="type-small">{intervalLabel(card.stored, b.grade, today, card.key, exam)}</span>
              </Button>
            ))}
          </div>
        </>
      ) : (
        <Button variant="primary" onClick={() => setShownKey(card.key)}>
          Show answer
        </Button>
      )}
    </Card>
  );
}
