import { Check } from "lucide-react";
import { motion } from "motion/react";
import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { ServiceMark } from "../connections";
import { DragRegion } from "../layout";
import { useMotionAllowed } from "../motion";
import { isDesktopShell } from "../platform";
import { AtmosphereBand } from "../theme";
import { Skeleton } from "../ui";
import { SETUP_STEPS, STEP_LABELS, STEP_NAMES, readQuery } from "./model";
import { accountServices, courseServices } from "../data";
import { PrimaryContext } from "./footer";
import { STEP_BODIES, type StepContext } from "./steps";
import { useSetupLive, useSetupSession, type SetupModel } from "./useSetup";
import type { Picked } from "./university";
import "./setup.css";

// Elements where Return belongs to the element itself, not to the step's primary button.
const OWNS_RETURN = 'input, textarea, select, button, a, [role="listbox"], [contenteditable]:not([contenteditable="false"])';

function StepIndicator({ model }: { model: SetupModel }) {
  const session = model.session!;
  const at = SETUP_STEPS.indexOf(session.step);
  return (
    <nav className="setup-steps" aria-label="Setup steps">
      <ol>
        {SETUP_STEPS.map((step, i) => {
          const done = session.done.includes(step);
          const skipped = session.skipped.includes(step);
          const current = step === session.step;
          const reopen = !current && (i < at || done || skipped);
          const content = (
            <>
              <span className="setup-steps-bar" data-filled={i <= at ? "" : undefined} aria-hidden="true" />
              <span className="type-small setup-steps-label">
                {done && <Check size={12} aria-hidden="true" />}
                {STEP_LABELS[step]}
              </span>
            </>
          );
          return (
            <li key={step} aria-current={current ? "step" : undefined} data-state={done ? "done" : skipped ? "skipped" : undefined}>
              {reopen ? (
                <button
                  type="button"
                  className="setup-steps-item"
                  aria-label={`${STEP_LABELS[step]}${done ? ", done, reopen it" : skipped ? ", skipped, reopen it" : ""}`}
                  onClick={() => model.goTo(step)}
                >
                  {content}
                </button>
              ) : (
                <span className="setup-steps-item">{content}</span>
              )}
            </li>
          );
        })}
      </ol>
    </nav>
  );
}

// The setup at /wizard: the frame, the step indicator and the current step's panel.
export function SetupScreen() {
  const model = useSetupSession();
  const live = useSetupLive();
  const navigate = useNavigate();
  const { search } = useLocation();
  const motionOk = useMotionAllowed();
  const primary = useRef<HTMLButtonElement | null>(null);
  const heading = useRef<HTMLDivElement>(null);
  const [university, setUniversity] = useState<Picked | null>(null);
  const applying = useRef<string | null>(null);

  // Until a university is picked in this visit, the account's own stands picked.
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    void accountServices()
      .university()
      .then((account) => {
        if (!live || !account.university) return;
        if (account.university === "other") {
          if (account.other) setUniversity((now) => now ?? { id: "other", name: account.other! });
          return;
        }
        const entry = courseServices()
          .universities()
          .find((u) => u.id === account.university);
        if (entry) setUniversity((now) => now ?? { id: entry.id, name: entry.name });
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  const { session } = model;

  // The address's query, once the record is loaded; then the address loses it.
  useEffect(() => {
    if (!session || applying.current === search) return;
    const query = readQuery(search);
    if (!query.any) {
      applying.current = null;
      return;
    }
    applying.current = search;
    void (async () => {
      if (query.restart) await model.restart();
      if (query.step) model.goTo(query.step);
      navigate("/wizard", { replace: true });
    })();
  }, [session, search, model, navigate]);

  // Return presses the step's primary button unless the focus is somewhere that takes Return
  // itself; Escape does nothing here.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.shiftKey || e.altKey || e.ctrlKey || e.metaKey || e.isComposing || e.defaultPrevented) return;
      const target = e.target instanceof Element ? e.target : null;
      if (target?.closest(OWNS_RETURN)) return;
      const button = primary.current;
      if (!button || button.disabled) return;
      e.preventDefault();
      button.click();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  // A new step starts reading at its own beginning.
  const step = session?.step ?? null;
  useEffect(() => {
    if (step) heading.current?.focus({ preventScroll: true });
  }, [step]);

  const context: StepContext | null = session
    ? {
        model,
        session,
        live: live.liveOrOff,
        liveFailed: live.failed,
        liveRead: live.live !== null,
        refresh: live.refresh,
        desktop: isDesktopShell(),
        university,
        setUniversity,
        navigate,
      }
    : null;
  const Body = step ? STEP_BODIES[step] : null;
  const position = step ? SETUP_STEPS.indexOf(step) + 1 : 0;

  return (
    <div className="setup-screen">
      <AtmosphereBand shape="band" className="setup-band" />
      <DragRegion className="setup-drag" />
      <header className="setup-top">
        <ServiceMark service="tuvora" name="Tuvora" size={24} />
        <span className="type-body-strong">Tuvora</span>
        <span className="type-small setup-top-step num">{step ? `Setup · Step ${position} of 6, ${STEP_NAMES[step]}` : "Setup"}</span>
      </header>
      {session && <StepIndicator model={model} />}
      <main className="setup-main">
        {context && Body ? (
          <motion.div
            key={step}
            className="setup-panel"
            initial={{ opacity: 0, x: motionOk ? 16 * model.direction : 0 }}
            animate={{ opacity: 1, x: 0 }}
            transition={{ duration: motionOk ? 0.24 : 0.12 }}
          >
            <div ref={heading} tabIndex={-1} className="setup-panel-start" aria-label={`Step ${position} of 6, ${STEP_NAMES[step!]}`} />
            <PrimaryContext.Provider value={primary}>
              <Body ctx={context} />
            </PrimaryContext.Provider>
          </motion.div>
        ) : (
          <div className="setup-panel" aria-busy="true">
            <Skeleton className="setup-skeleton" />
            <Skeleton className="setup-skeleton" />
            <Skeleton className="setup-skeleton" />
          </div>
        )}
      </main>
    </div>
  );
}
