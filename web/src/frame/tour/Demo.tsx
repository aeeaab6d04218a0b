import { useEffect, useState } from "react";
import { useMotionAllowed } from "../motion";
import { cx } from "../ui";
import {
  CARD_TABS,
  CLEAN_LINES,
  DEMO_PERIOD_MS,
  NOTE_LINES,
  POINT_CAPTIONS,
  cardsFrame,
  cleanPhase,
  pointFrame,
  recordFrame,
  typedLines,
} from "./demoFrames";
import type { DemoName } from "./steps";

// The time into the demo's loop, advanced every animation frame; under reduced motion it stays
// on the last frame.
function useLoopTime(period: number): number {
  const allowed = useMotionAllowed();
  const [t, setT] = useState(allowed ? 0 : period - 1);
  useEffect(() => {
    if (!allowed) {
      setT(period - 1);
      return;
    }
    const start = performance.now();
    let id = requestAnimationFrame(function tick(now) {
      setT((now - start) % period);
      id = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(id);
  }, [allowed, period]);
  return t;
}

function Pane({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <div className="tour-demo-pane">
      <div className="tour-demo-pane-title type-label">{title}</div>
      {children}
    </div>
  );
}

function WriteDemo({ t }: { t: number }) {
  const { lines, caret } = typedLines(NOTE_LINES, t);
  return (
    <Pane title="Week 10 notes">
      {lines.map((line, i) => (
        <div key={i} className="tour-demo-line">
          {line}
          {i === caret && <span className="tour-demo-caret" aria-hidden="true" />}
        </div>
      ))}
    </Pane>
  );
}

function CleanDemo({ t }: { t: number }) {
  const phase = cleanPhase(t);
  return (
    <Pane title="Week 10 notes">
      <div className="tour-demo-bar">
        <span className={cx("tour-demo-button", phase === "pressed" && "is-pressed")}>{phase === "making" ? "Making clean" : "Clean notes"}</span>
      </div>
      {(phase === "clean" ? CLEAN_LINES : NOTE_LINES).map((line, i) => (
        <div key={i} className={cx("tour-demo-line", phase === "clean" && line.startsWith("## ") && "is-heading")}>
          {line.replace(/^## /, "")}
        </div>
      ))}
    </Pane>
  );
}

function CardsDemo({ t }: { t: number }) {
  const { tab, turned } = cardsFrame(t);
  return (
    <div className="tour-demo-pane">
      <div className="tour-demo-tabs" aria-hidden="true">
        {CARD_TABS.map((name) => (
          <span key={name} className={cx("tour-demo-tab", name === tab && "is-current")}>
            {name}
          </span>
        ))}
      </div>
      <div className={cx("tour-demo-card", turned && "is-turned")}>
        <span className="type-label">Card 3 of 12</span>
        <span>{turned ? "A tax equal to the marginal damage of the externality." : "What is a Pigouvian tax?"}</span>
      </div>
    </div>
  );
}

function RecordDemo({ t }: { t: number }) {
  const { words, timer } = recordFrame(t);
  return (
    <Pane title="Live transcript">
      <div className="tour-demo-bar">
        <span className="tour-demo-rec" aria-hidden="true" />
        <span className="num">{timer}</span>
      </div>
      <div className="tour-demo-line">[Slide 6] {words.join(" ")}</div>
    </Pane>
  );
}

function PointDemo({ t }: { t: number }) {
  const { circle, question, captions, held } = pointFrame(t);
  const r = 26;
  const length = 2 * Math.PI * r;
  return (
    <div className="tour-demo-pane tour-demo-point">
      <div className="tour-demo-slide">
        <span className="type-label">Lecture 7 · Utility</span>
        <svg viewBox="0 0 200 90" className="tour-demo-curve" aria-hidden="true">
          <path d="M10,80 C60,20 120,12 190,10" />
          <circle cx="70" cy="38" r={r} strokeDasharray={length} strokeDashoffset={length * (1 - circle)} />
        </svg>
        {held && <span className="tour-demo-held">Alt+Super held</span>}
      </div>
      {question && <div className="tour-demo-question">{question}</div>}
      {POINT_CAPTIONS.slice(0, captions).map((line) => (
        <div key={line} className="tour-demo-caption">
          {line}
        </div>
      ))}
    </div>
  );
}

const DEMOS = { write: WriteDemo, clean: CleanDemo, cards: CardsDemo, record: RecordDemo, point: PointDemo } as const;

export function TourDemo({ name }: { name: DemoName }) {
  const t = useLoopTime(DEMO_PERIOD_MS[name]);
  const Shown = DEMOS[name];
  return (
    <div className="tour-demo" data-demo={name} aria-hidden="true">
      <Shown t={t} />
    </div>
  );
}
