import { motion } from "motion/react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { useLocation, useNavigate } from "react-router";
import { useApp, courseServices, useFrameSlots } from "../data";
import { useAssistantOpen } from "../layout";
import { useMotionAllowed, springTransition } from "../motion";
import { isDesktopShell, platformWording } from "../platform";
import { routes, redirectFor } from "../routes";
import { Button } from "../ui";
import { TourDemo } from "./Demo";
import {
  autoStartOrigin,
  cardWidth,
  centreBox,
  placeCard,
  readTourRecord,
  selectSteps,
  spotlightBox,
  studyUnitOf,
  tourKey,
  tourStore,
  type Box,
  type ShownStep,
  type Size,
} from "./model";
import { watchTarget, type TargetState } from "./search";
import "./tour.css";

const w = platformWording;

function useTourState() {
  return useSyncExternalStore(tourStore.subscribe, tourStore.get, tourStore.get);
}

function useWindowSize(): Size {
  const read = () => ({ width: window.innerWidth, height: window.innerHeight });
  const [size, setSize] = useState(read);
  useEffect(() => {
    const on = () => setSize(read());
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return size;
}

// Where a step goes: its path, the study page of a unit, or nowhere.
function useStepPath(): (step: ShownStep) => string | null {
  const { units, timetable } = useApp();
  return useCallback(
    (step: ShownStep) => {
      if (step.route !== "study") return step.route;
      const code = studyUnitOf(units);
      if (!code) return routes.study();
      const week = courseServices().currentClass(timetable?.events ?? [], new Date())?.week ?? 1;
      return routes.studyUnit(code, week, "lecture");
    },
    [units, timetable],
  );
}

// Starts the tour by itself once, when the host first mounts on Today inside the desktop program:
// from the top for an install that never ended it, with the news steps for one that ended an
// older tour.
function useAutoStart(noAi: boolean) {
  const { pathname, search } = useLocation();
  const checked = useRef(false);
  useEffect(() => {
    // An old address is on its way to its redirect; the page the frame settles on decides.
    if (checked.current || redirectFor(pathname + search) !== null) return;
    checked.current = true;
    if (!isDesktopShell() || tourStore.get().open || pathname !== "/today") return;
    const origin = autoStartOrigin(readTourRecord(), noAi);
    if (origin) tourStore.start(origin);
  }, [pathname, search, noAi]);
}

// The tour over the main window: the dimmed page with the spotlight, and the card. Mounted once in
// the frame; it draws nothing while the tour is closed.
export function TourHost() {
  const { noAi = false } = useFrameSlots();
  useAutoStart(noAi);
  const state = useTourState();
  if (!state.open) return null;
  return <OpenTour noAi={noAi} />;
}

function OpenTour({ noAi }: { noAi: boolean }) {
  const state = useTourState();
  const steps = useMemo(() => selectSteps({ noAi, from: state.from, dropped: state.dropped }), [noAi, state.from, state.dropped]);
  const index = Math.min(state.index, steps.length - 1);
  const step = steps[index];
  const navigate = useNavigate();
  const { pathname, search } = useLocation();
  const stepPath = useStepPath();
  const assistant = useAssistantOpen();
  const win = useWindowSize();
  const allowed = useMotionAllowed();
  const back = useRef(false);
  const [target, setTarget] = useState<TargetState>({ kind: "looking" });
  const card = useRef<HTMLDivElement>(null);

  // A run with nothing to show (news in No-AI mode) closes at once.
  useEffect(() => {
    if (!step) tourStore.reset();
  }, [step]);

  const next = useCallback(() => {
    back.current = false;
    if (index >= steps.length - 1) tourStore.end("finished");
    else tourStore.go(index + 1);
  }, [index, steps.length]);
  const previous = useCallback(() => {
    if (index === 0) return;
    back.current = true;
    tourStore.go(index - 1);
  }, [index]);

  // Each step goes to its page when the address differs.
  const location = useRef(pathname + search);
  location.current = pathname + search;
  useEffect(() => {
    if (!step) return;
    const path = stepPath(step);
    if (path !== null && path !== location.current) navigate(path);
    // Only on entering a step: a screen this build lacks redirects, and the tour must not fight it.
  }, [step?.id]);

  // A panel step opens the assistant panel; leaving it, or the tour, closes a panel the tour opened.
  const openedPanel = useRef(false);
  const assistantRef = useRef(assistant);
  assistantRef.current = assistant;
  useEffect(() => {
    if (step?.panel) {
      if (!assistantRef.current.open) {
        assistantRef.current.setOpen(true);
        openedPanel.current = true;
      }
    } else if (openedPanel.current) {
      assistantRef.current.close();
      openedPanel.current = false;
    }
  }, [step?.panel, step?.id]);
  useEffect(
    () => () => {
      if (openedPanel.current) assistantRef.current.close();
    },
    [],
  );

  // The target: looked for every frame until found, then followed.
  useEffect(() => {
    if (!step) return;
    const going = back.current;
    return watchTarget(step.target, step.optional === true, (found) => {
      if (found.kind === "dropped") tourStore.drop(step.id, going);
      else setTarget(found);
    });
  }, [step]);

  // Keys are the tour's before the page sees them.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const inCard = !!card.current && card.current.contains(document.activeElement);
      const action = tourKey(e, inCard);
      if (!action) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (action === "skip") tourStore.end("skipped");
      else if (action === "next") next();
      else if (action === "back") previous();
      else if (action === "focus-next" || action === "focus-previous") {
        const buttons = [...(card.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])") ?? [])];
        if (buttons.length === 0) return;
        const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
        const step = action === "focus-next" ? 1 : -1;
        buttons[(at + step + buttons.length) % buttons.length]!.focus();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [next, previous]);

  if (!step) return null;
  const spot: Box = target.kind === "found" ? spotlightBox(target.box, win) : centreBox(win);
  const looking = target.kind === "looking";
  const glide = allowed ? springTransition("move") : { duration: 0 };

  return createPortal(
    <div className="tour-layer" data-tour-layer="" data-step={step.id}>
      <div
        className="tour-catch"
        onPointerDown={(e) => {
          e.preventDefault();
          e.stopPropagation();
        }}
        onClick={(e) => e.stopPropagation()}
      />
      <motion.div
        className="tour-spot"
        data-empty={target.kind === "found" ? undefined : ""}
        initial={false}
        animate={{ left: spot.left, top: spot.top, width: spot.width, height: spot.height }}
        transition={glide}
        aria-hidden="true"
      />
      {!looking && (
        <TourCard
          key={step.id}
          ref={card}
          step={step}
          n={index + 1}
          total={steps.length}
          spot={target.kind === "found" ? spot : null}
          win={win}
          allowed={allowed}
          onNext={next}
          onBack={previous}
          onSkip={() => tourStore.end("skipped")}
        />
      )}
    </div>,
    document.body,
  );
}

interface CardProps {
  step: ShownStep;
  n: number;
  total: number;
  spot: Box | null;
  win: Size;
  allowed: boolean;
  onNext: () => void;
  onBack: () => void;
  onSkip: () => void;
  ref: React.Ref<HTMLDivElement>;
}

function TourCard({ step, n, total, spot, win, allowed, onNext, onBack, onSkip, ref }: CardProps) {
  const own = useRef<HTMLDivElement>(null);
  const main = useRef<HTMLButtonElement>(null);
  const [height, setHeight] = useState(0);
  const width = cardWidth(step.demo !== undefined, win.width);
  useLayoutEffect(() => {
    setHeight(own.current?.offsetHeight ?? 0);
  }, [step.id, width]);
  useEffect(() => {
    main.current?.focus();
  }, [step.id]);
  const place = placeCard(spot, { width, height }, win);
  const first = n === 1;
  const last = n === total;
  const setRefs = (el: HTMLDivElement | null) => {
    own.current = el;
    if (typeof ref === "function") ref(el);
    else if (ref) (ref as React.RefObject<HTMLDivElement | null>).current = el;
  };
  const titleId = `tour-title-${step.id}`;
  return (
    <motion.div
      ref={setRefs}
      className="tour-card"
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      style={{ left: place.left, top: place.top, width }}
      initial={{ opacity: 0, y: allowed ? 6 : 0 }}
      animate={{ opacity: 1, y: 0 }}
      transition={allowed ? springTransition("snappy") : { duration: 0 }}
    >
      <div className="tour-count type-small num">{`${n} of ${total}`}</div>
      <h2 id={titleId} className="type-section tour-title">
        {w(step.shownTitle)}
      </h2>
      {step.demo && <TourDemo name={step.demo} />}
      <p className="type-body tour-body">{w(step.shownBody)}</p>
      {step.points && (
        <ul className="type-body tour-points">
          {step.points.map((p) => (
            <li key={p}>{w(p)}</li>
          ))}
        </ul>
      )}
      {step.note && <p className="type-small tour-note">{w(step.note)}</p>}
      <div className="tour-buttons">
        {first ? (
          <>
            <Button variant="ghost" size="sm" onClick={onSkip}>
              Skip tour
            </Button>
            <Button ref={main} size="sm" onClick={onNext}>
              Show me around
            </Button>
          </>
        ) : last ? (
          <>
            <Button variant="secondary" size="sm" onClick={onBack}>
              Back
            </Button>
            <Button ref={main} size="sm" onClick={onNext}>
              Done
            </Button>
          </>
        ) : (
          <>
            <Button variant="ghost" size="sm" onClick={onSkip}>
              Skip
            </Button>
            <span className="tour-buttons-gap" />
            <Button variant="secondary" size="sm" onClick={onBack}>
              Back
            </Button>
            <Button ref={main} size="sm" onClick={onNext}>
              Next
            </Button>
          </>
        )}
      </div>
    </motion.div>
  );
}
