import { useCallback, useEffect, useState, type ComponentType, type ReactNode } from "react";
import type { NavigateFunction } from "react-router";
import { dialog } from "../../shell";
import { ConnectionRow, EssentialsSummary, type ConnectionState, type Essential } from "../connections";
import { platformWording } from "../platform";
import { useFramePieces, type FramePieces } from "../layout";
import { courseServices, useApp, type Unit } from "../data";
import { routes } from "../routes";
import { setSetting } from "../settingsStore";
import { readTourRecord, tourStore } from "../tour";
import { HOSTED_ACCESS_LEAD, hostedAccessCard, SETUP_OFFLINE, TUTORIAL_LENGTH, TutorialPlayer } from "../tutorial";
import { Button, ExpandableRows, AlertNotice, NoteNotice, StatusMark } from "../ui";
import { Walkthrough } from "../walkthrough";
import { nothingConnected, skipNote, skipSentence, type SetupLive, type SetupSession, type SetupStep, type Skippable } from "./model";
import { StepFooter } from "./footer";
import { UniversityPicker, type Picked } from "./university";
import type { SetupModel } from "./useSetup";

export interface StepContext {
  model: SetupModel;
  session: SetupSession;
  live: SetupLive;
  liveFailed: boolean;
  liveRead: boolean;
  refresh: () => Promise<void>;
  desktop: boolean;
  university: Picked | null;
  setUniversity: (picked: Picked) => void;
  navigate: NavigateFunction;
}

type StepProps = { ctx: StepContext };

function StepTitle({ children, aside }: { children: ReactNode; aside?: ReactNode }) {
  return (
    <div className="setup-title">
      <h1 className="type-title">{children}</h1>
      {aside}
    </div>
  );
}

function Group({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section className="setup-group" aria-label={label}>
      <h2 className="type-label setup-group-label">{label}</h2>
      {children}
    </section>
  );
}

// What is not in this build yet, said plainly where it would be.
function NotYet({ title, body }: { title: string; body?: string }) {
  return <NoteNotice className="setup-not-yet" title={title} body={body} />;
}

const back = (ctx: StepContext) => () => ctx.model.back();

// The three essentials as the setup reads them.
const essentialsOf = (live: SetupLive): Essential[] => [
  { name: "Deadlines", state: live.canvas ? "connected" : "off" },
  { name: "Timetable", state: live.timetable ? "connected" : "off" },
  { name: "Notes folder", state: live.notesFolder ? "connected" : "off" },
];
const state = (on: boolean): ConnectionState => (on ? "connected" : "off");

const SIGNING_IN =
  "You make an account with your name, your email, your university and a password, and Tuvora signs this Mac in to it. Your password is sent once, over an encrypted connection, and never kept on this Mac; the service keeps only a scrambled form that nobody can turn back into it, so nobody can read your password, including us. We email your address a 6-digit code to confirm it is yours, another only if you ask to reset your password, and a one-line note if somebody tries to sign up with it again, through Resend, an email service in the United States. Nothing else is sent to it, apart from our reply if you write to us from the app. Your address is how you sign in. Nothing from Canvas, nothing from your notes and nothing read off this Mac goes with any of it.";

const WHAT_LEAVES =
  "Each time it opens, Tuvora reads one small file from the Tuvora site to see whether a newer version exists; that read carries no name, no email and no identifier. Once, it downloads the 3-minute tutorial video (about 11 MB), which stays on this Mac. Everything else that leaves this Mac is something you asked for: Canvas on your own token, Anthropic on your own key, and the timetable feed you chose. A help message goes to the Tuvora account service, which emails it to the Tuvora team with your account's email so that they can reply. Tuvora's own server never stores your notes or your work. A notes folder kept in a folder that a sync app looks after is copied by that app, not by Tuvora.";

function WelcomeStep({ ctx }: StepProps) {
  const [tutorialOpen, setTutorialOpen] = useState(true);
  const [saving, setSaving] = useState(false);
  const [accountProblem, setAccountProblem] = useState<string | null>(null);
  const HostedAccess = hostedAccessCard();
  const canSetUp = ctx.desktop && !ctx.liveFailed;
  const lookAround = async () => {
    await ctx.model.skip("welcome");
    ctx.navigate(routes.today());
  };
  const skipTutorial = () => {
    setTutorialOpen(false);
    const reduce = typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    queueMicrotask(() => document.getElementById("setup-university")?.scrollIntoView({ block: "center", behavior: reduce ? "auto" : "smooth" }));
  };
  const afterPick = () => (document.querySelector<HTMLElement>(".setup-panel-start") ?? document.body).focus({ preventScroll: true });
  return (
    <>
      <StepTitle>{platformWording("Tuvora runs on this Mac")}</StepTitle>
      {ctx.desktop &&
        (tutorialOpen ? (
          <section className="setup-tutorial" aria-label="Watch how Tuvora works">
            <h2 className="type-section">
              Watch how Tuvora works <span className="type-small">{TUTORIAL_LENGTH}</span>
            </h2>
            <TutorialPlayer offline={SETUP_OFFLINE} onEnded={() => setTutorialOpen(false)} />
            <Button variant="text" size="sm" onClick={skipTutorial}>
              Skip, set it up
            </Button>
          </section>
        ) : (
          <>
            <p className="type-small setup-tutorial-later">
              You can watch the tutorial ({TUTORIAL_LENGTH}) any time from Settings › Help.{" "}
              <Button variant="text" size="sm" onClick={() => setTutorialOpen(true)}>
                Watch it now
              </Button>
            </p>
            {HostedAccess && <HostedAccess lead={HOSTED_ACCESS_LEAD} hideOwnKey />}
          </>
        ))}
      <p className="type-body">
        Tuvora pulls your Canvas units, assessments, rubrics and announcements into one place, keeps your notes as plain Markdown files in a folder you
        choose, and lets you ask Wemi about them. Setup is five short steps: Canvas, your timetable, where your notes live, AI, and a check that it all
        works. Connect what you have and skip the rest.
      </p>
      {ctx.desktop && ctx.liveFailed && (
        <AlertNotice
          title={platformWording("Tuvora can't reach your Keychain, so keys can't be saved.")}
          body="Try relaunching the app."
          action={
            <Button variant="outline" size="sm" onClick={() => void ctx.refresh()}>
              Retry
            </Button>
          }
        />
      )}
      {!ctx.desktop && (
        <NoteNotice title="Setup needs the Tuvora desktop app." body={platformWording("This browser view cannot reach your Keychain, so nothing can be connected or saved here.")} />
      )}
      {canSetUp && (
        <div id="setup-university">
          <Group label="Which uni are you at?">
            <UniversityPicker
              key={ctx.university?.name ?? ""}
              picked={ctx.university}
              onPicked={ctx.setUniversity}
              onSaving={setSaving}
              onDone={afterPick}
              onAccountProblem={setAccountProblem}
            />
            {accountProblem && (
              <p className="type-small field-error" role="alert">
                {accountProblem}
              </p>
            )}
          </Group>
        </div>
      )}
      <Group label="Before you start">
        <ExpandableRows
          rows={[
            { title: "Signing in", content: <p className="type-small">{platformWording(SIGNING_IN)}</p> },
            { title: platformWording("What leaves this Mac"), content: <p className="type-small">{platformWording(WHAT_LEAVES)}</p> },
          ]}
        />
      </Group>
      <p className="type-small setup-aside">Tuvora is an independent student project, not officially affiliated with or endorsed by any university.</p>
      {canSetUp ? (
        <StepFooter
          step="welcome"
          primary={{ label: "Set up Tuvora", onClick: () => void ctx.model.resolve("welcome"), disabled: !ctx.university || saving }}
          secondary={{ label: "Look around first", onClick: () => void lookAround() }}
          note={
            ctx.university
              ? "You can look around first. Nothing is connected yet, so every page will be empty until you finish setup."
              : "Pick your uni to set up Tuvora, or look around first."
          }
        />
      ) : (
        <StepFooter step="welcome" primary={{ label: "Look around first", onClick: () => void lookAround() }} />
      )}
    </>
  );
}

// "Continue": resolves a step whose connection is on, else skips it with its note.
function continueFooter(ctx: StepContext, step: Skippable, on: boolean, note?: ReactNode) {
  return (
    <StepFooter
      step={step}
      onBack={back(ctx)}
      primary={{ label: "Continue", onClick: () => void (on ? ctx.model.resolve(step) : ctx.model.skip(step)) }}
      note={note ?? (on ? null : skipNote([step]))}
    />
  );
}

function CanvasStep({ ctx }: StepProps) {
  const { CanvasSetup, UnitDialog, CanvasFeed } = useFramePieces();
  const { units } = useApp();
  const [checked, setChecked] = useState(false);
  const byHand = units.filter((u) => u.manual);
  const listing = ctx.university ? courseServices().universities().find((u) => u.id === ctx.university!.id) : undefined;
  const noCanvasSite = listing !== undefined && !listing.canvasHost;
  // The units form comes first where there is no Canvas to connect, or where units were already
  // typed in and nothing is connected.
  const [byHandMode, setByHandMode] = useState(() => noCanvasSite || (nothingConnected(ctx.live) && byHand.length > 0));
  // The university may be known only after the step opened (the account is read meanwhile).
  useEffect(() => {
    if (noCanvasSite) setByHandMode(true);
  }, [noCanvasSite]);
  const [feedAsked, setFeedAsked] = useState(false);
  const on = checked || ctx.live.canvas;
  if (byHandMode) return <UnitsByHand ctx={ctx} units={byHand} UnitDialog={UnitDialog} onCanvas={() => setByHandMode(false)} />;
  const connected = (_line: string) => {
    setChecked(true);
    void ctx.refresh();
  };
  return (
    <>
      <StepTitle>Connect Canvas</StepTitle>
      <p className="type-body">
        {platformWording(
          "Tuvora reads your units, deadlines, files and marks from Canvas with an access token, a key you make in Canvas in about a minute. It stays in the Keychain on this Mac, and Tuvora only ever reads: it can't submit or change anything.",
        )}
      </p>
      {CanvasSetup ? (
        <>
          {!on && <Walkthrough flow="canvas-token" className="setup-walkthrough" />}
          <CanvasSetup configured={ctx.live.canvas} onConnected={connected} onChangeUniversity={() => ctx.model.goTo("welcome")} />
        </>
      ) : (
        <>
          <Walkthrough flow="canvas-token" className="setup-walkthrough" />
          <NotYet
            title="Connecting Canvas isn't available in this version of Tuvora yet."
            body="Adding your units by hand comes with it. Continue for now; you can connect Canvas later in Settings, under Connections."
          />
        </>
      )}
      {UnitDialog && (
        <Button variant="link" size="sm" className="setup-aside-link" onClick={() => setByHandMode(true)}>
          My uni doesn't use Canvas. I'll add my units myself.
        </Button>
      )}
      {CanvasFeed &&
        (feedAsked || CanvasFeed.kept() ? (
          <Group label="Instead of a token: deadlines only">
            <CanvasFeed.Card />
          </Group>
        ) : (
          !on && (
            <Button variant="link" size="sm" className="setup-aside-link" onClick={() => setFeedAsked(true)}>
              Can't make a token? Get just your deadlines from the Canvas calendar feed
            </Button>
          )
        ))}
      {continueFooter(ctx, "canvas", on)}
    </>
  );
}

const NO_UNITS_NOTE = "Units and deadlines stay empty until you add a unit. You can add them from Units any time.";

// The setup's units form, for a university without Canvas: the units typed in so far and the
// unit dialog to add or edit one.
function UnitsByHand({ ctx, units, UnitDialog, onCanvas }: StepProps & { units: Unit[]; UnitDialog: FramePieces["UnitDialog"]; onCanvas: () => void }) {
  const [editing, setEditing] = useState<Unit | "new" | null>(null);
  return (
    <>
      <StepTitle>Add your units</StepTitle>
      <p className="type-body">
        {platformWording(
          "No Canvas to connect? Add your units yourself: a code if the unit has one, and a name. They stay on this Mac. Your timetable link comes next, and it fills in your classes.",
        )}
      </p>
      <Group label={units.length ? "Your units" : "No units yet"}>
        <ul className="setup-units">
          {units.map((u) => (
            <li key={u.code} className="setup-unit">
              <span className="type-body-strong">{u.label || u.code}</span> <span className="type-body">{u.name}</span>
              {UnitDialog && (
                <Button variant="ghost" size="sm" aria-label={`Edit ${u.label || u.name}`} onClick={() => setEditing(u)}>
                  Edit
                </Button>
              )}
            </li>
          ))}
        </ul>
        {UnitDialog ? (
          <Button variant={units.length ? "outline" : "primary"} size="sm" onClick={() => setEditing("new")}>
            {units.length ? "Add another unit" : "Add a unit"}
          </Button>
        ) : (
          <NotYet title="Adding units by hand isn't available in this version of Tuvora yet." />
        )}
      </Group>
      <Button variant="link" size="sm" className="setup-aside-link" onClick={onCanvas}>
        My university does have a Canvas
      </Button>
      {UnitDialog && <UnitDialog open={editing !== null} unit={editing === "new" ? null : editing} onClose={() => setEditing(null)} />}
      {continueFooter(ctx, "canvas", units.length > 0, units.length > 0 ? null : NO_UNITS_NOTE)}
    </>
  );
}

// What the university calls its timetable, else a plain name for it.
export function studyTimetableName(universityId: string | null): string {
  const entry = universityId ? courseServices().universities().find((u) => u.id === universityId) : undefined;
  return entry?.timetableName || "your university's timetable";
}

function StudyStep({ ctx }: StepProps) {
  const { TimetableCard } = useFramePieces();
  const { timetable } = useApp();
  const on = ctx.live.timetable || timetable !== null;
  const from = studyTimetableName(ctx.university?.id ?? courseServices().university()?.id ?? null);
  return (
    <>
      <StepTitle aside={<EssentialsSummary essentials={essentialsOf(ctx.live)} />}>Your timetable</StepTitle>
      <p className="type-body">
        Your classes, rooms and times from {from}, or any calendar you subscribe to: Outlook, Google, iCloud or another link. The link is checked as you
        add it.
      </p>
      {!on && <Walkthrough flow="timetable-ics" className="setup-walkthrough" />}
      <Group label="Your week">
        {TimetableCard ? (
          <TimetableCard />
        ) : (
          <>
            <ConnectionRow
              name="Timetable"
              service="timetable"
              state={state(on)}
              brings="Your classes, rooms and times."
              leaves="Tuvora fetches only the calendar link you give it."
            />
            {!on && <NotYet title="Adding a timetable isn't available in this version of Tuvora yet." />}
          </>
        )}
      </Group>
      {continueFooter(ctx, "study", on)}
    </>
  );
}

function NotesStep({ ctx }: StepProps) {
  const { NotesImport } = useFramePieces();
  const folder = ctx.live.notesFolder;
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const choose = async () => {
    setProblem(null);
    setBusy(true);
    try {
      const path = await dialog.open({ directory: true, title: "Choose your notes folder", defaultPath: folder ?? undefined });
      if (!path) return;
      await setSetting("vaultPath", path);
      await ctx.refresh();
    } catch (err) {
      setProblem(err instanceof Error ? err.message : String(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <StepTitle>Where your notes live</StepTitle>
      <p className="type-body">
        Tuvora keeps your notes as plain files in one folder. Put that folder where a sync app you use keeps its files and your notes follow you to your
        other devices. A folder you already keep notes in works too: nothing in it is moved.
      </p>
      {!folder && <Walkthrough flow="notes-folder" className="setup-walkthrough" />}
      <Group label="Your notes">
        <ConnectionRow
          name="Notes folder"
          service="notes"
          state={state(!!folder)}
          busy={busy}
          brings="Your notes, as plain Markdown files you own."
          figures={folder ?? undefined}
          leaves="Nothing: your notes stay in this folder."
          actions={
            <Button variant={folder ? "outline" : "primary"} size="sm" onClick={() => void choose()} disabled={busy}>
              {folder ? "Change folder" : "Choose folder"}
            </Button>
          }
          fix={problem ? { title: "Tuvora couldn't use that folder.", body: problem } : null}
        />
      </Group>
      {folder && (
        <Group label="Bring your existing notes (optional)">
          <p className="type-small">
            Already have notes in other folders? Bring them in now, so the weeks you have already done are not empty. Skip this and you can do it any
            time from Brain.
          </p>
          {NotesImport ? <NotesImport /> : <NotYet title="Bringing in notes isn't available in this version of Tuvora yet." />}
        </Group>
      )}
      {continueFooter(ctx, "notes", !!folder)}
    </>
  );
}

function AiStep({ ctx }: StepProps) {
  const { AiRouteChooser } = useFramePieces();
  const [route, setRoute] = useState<{ kind: "own_key" | "trial" | "none"; waiting: boolean } | null>(null);
  const onRouteChange = useCallback((kind: "own_key" | "trial" | "none", waiting: boolean) => setRoute({ kind, waiting }), []);
  const on = route ? route.kind !== "none" : ctx.live.aiRoute;
  const waiting = !on && (route ? route.waiting : !!ctx.live.aiRequested);
  const note = on ? null : waiting ? "Requested, waiting for approval. Wemi works once your access is on, and you'll get an email." : skipNote(["ai"]);
  return (
    <>
      <StepTitle>Set up AI</StepTitle>
      <p className="type-body">
        Wemi answers questions about your units, files and notes, and nothing goes to an AI until you press something. Use your own key, ask us for
        access, or carry on without AI: everything else works either way.
      </p>
      {AiRouteChooser ? <AiRouteChooser onRouteChange={onRouteChange} /> : <NotYet title="AI setup isn't in this version of Tuvora yet." />}
      {continueFooter(ctx, "ai", on || waiting, note)}
    </>
  );
}

const FINISH_ROWS: ReadonlyArray<{ name: string; step: Skippable }> = [
  { name: "Canvas", step: "canvas" },
  { name: "Timetable", step: "study" },
  { name: "Notes folder", step: "notes" },
  { name: "AI", step: "ai" },
];

function FinishStep({ ctx }: StepProps) {
  const neverToured = readTourRecord() === null;
  const connected: Record<Skippable, boolean> = {
    canvas: ctx.live.canvas,
    study: ctx.live.timetable,
    notes: !!ctx.live.notesFolder,
    ai: ctx.live.aiRoute,
  };
  const finish = async (then: string, tour: boolean) => {
    await ctx.model.complete();
    if (tour && readTourRecord() === null) tourStore.start("setup");
    ctx.navigate(then);
  };
  return (
    <>
      <StepTitle aside={<EssentialsSummary essentials={essentialsOf(ctx.live)} />}>You're set up</StepTitle>
      {!ctx.desktop ? (
        <NoteNotice title="Setup needs the Tuvora desktop app." body={platformWording("This browser view cannot reach your Keychain, so there is nothing saved to show.")} />
      ) : (
        <ul className="setup-finish">
          {FINISH_ROWS.map(({ name, step }) => {
            const on = connected[step];
            const waiting = step === "ai" && !on && !!ctx.live.aiRequested;
            return (
              <li key={step} className="setup-finish-row">
                <span className="type-body-strong">{name}</span>
                <StatusMark status={on ? "connected" : "off"} detail={waiting ? "Requested, waiting for approval" : undefined} />
                {!on && (
                  <span className="type-small setup-finish-text">{waiting ? "Wemi works once your access is on, and you'll get an email." : skipSentence(step)}</span>
                )}
                {!on &&
                  (waiting ? (
                    <Button variant="text" size="sm" onClick={() => ctx.model.goTo(step)}>
                      Change
                    </Button>
                  ) : (
                    <Button variant="outline" size="sm" onClick={() => ctx.model.goTo(step)} aria-label={`Set up ${name}`}>
                      Set up
                    </Button>
                  ))}
              </li>
            );
          })}
        </ul>
      )}
      <p className="type-small">
        {platformWording("Keys live in the Keychain on this Mac. Change any of this in Settings, under Connections.")}
        {neverToured && " Open Today starts a one-minute tour of the app, which you can skip."}
      </p>
      <StepFooter
        step="finish"
        onBack={back(ctx)}
        primary={{ label: "Open Today", onClick: () => void finish(routes.today(), true) }}
        secondary={{ label: "Open Settings", onClick: () => void finish(routes.settings("connections"), false) }}
      />
    </>
  );
}

export const STEP_BODIES: Record<SetupStep, ComponentType<StepProps>> = {
  welcome: WelcomeStep,
  canvas: CanvasStep,
  study: StudyStep,
  notes: NotesStep,
  ai: AiStep,
  finish: FinishStep,
};
