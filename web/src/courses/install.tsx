import {
  CANVAS_BASE_EVENT,
  installCourseServices,
  installFramePieces,
  installSettingsPieces,
  installTermServices,
  installTodayPieces,
  isDesktopShell,
  readSettings,
  type Assessment,
  type Averages,
  type PastUnit,
  type Unit,
} from "../frame";
import { installWorkspaceServices } from "../notes";
import { accountUniversity } from "./api";
import { htmlToText } from "./canvas";
import { installCanvasFeed } from "./canvasFeed";
import { exposeCanvasForTests } from "./testHook";
import { CanvasCard, CanvasSetupForm, CanvasTokenBanner, CanvasTokenReminder } from "./CanvasConnect";
import { classify, KIND_LABELS } from "./assessments";
import { averagesOf } from "./marks";
import { registerCourseScreens } from "./register";
import { AddDeadlineButton } from "./DeadlineDialog";
import { QuickActions } from "./DeadlinesPage";
import { TodayCheckIn } from "./PlannerPage";
import { installCalendarPieces } from "./calendarPieces";
import { PLANNER_CALENDAR_PIECES } from "./calendarPlan";
import { CompactStreamQuestions } from "./StreamQuestion";
import { CourseDataProvider } from "./provider";
import { UnitDialog } from "./UnitDialog";
import { MessageReader } from "./MessageReader";
import { NotificationsBell } from "./NotificationsPanel";
import { CanvasFeedCard, TimetableCard } from "./ConnectionCards";
import { ConnectionsOverview } from "./ConnectionsOverview";
import { NotesFolderCard } from "./NotesFolderCard";
import { feedKept } from "./canvasCalendarFeed";
import { courseConnectionSources } from "./connections";
import { WidgetFeedWriter } from "./widgetFeed";
import { currentWeeks, dayOfDate, phaseOf, statusLine, subscribeTerms, teachingWeek, termList, termNow } from "./term";
import { isUnitCode, labelOfKey } from "./units";
import {
  currentProfile,
  gradeNameOfMark,
  setAccountUniversity,
  setCanvasBaseUrl,
  subscribeUniversity,
  UNIVERSITIES,
  universityById,
  universityInForce,
  universityShort,
} from "./universities";

const WidgetFeed = () => <WidgetFeedWriter />;
const FeedCard = () => <CanvasFeedCard />;
const TimetableSetupCard = () => <TimetableCard />;

function averages(units: readonly Unit[], assessments: readonly Assessment[], past: readonly PastUnit[], held: ReadonlySet<string>): Averages {
  const a = averagesOf(units, assessments, past, held, currentProfile().scheme);
  const degree = a.finished && a.degree ? a.degree.value : null;
  const value = degree ?? a.semester?.value ?? null;
  return {
    semester: a.semester?.value ?? null,
    degree,
    edited: assessments.some((x) => x.edited?.mark !== undefined && !held.has(x.id)),
    band: value === null ? null : gradeNameOfMark(value),
  };
}

async function readUniversityInputs(): Promise<void> {
  if (!isDesktopShell()) return;
  await Promise.all([
    readSettings()
      .then((s) => setCanvasBaseUrl(s.canvasBaseUrl || null))
      .catch(() => {}),
    accountUniversity()
      .then((a) => setAccountUniversity(a.id, a.other))
      .catch(() => {}),
  ]);
}

// Puts the course rules in place of the frame's plain ones; answers a function that takes them out.
export function installCourses(): () => void {
  const onCanvasBase = () => {
    void readSettings()
      .then((s) => setCanvasBaseUrl(s.canvasBaseUrl || null))
      .catch(() => {});
  };
  window.addEventListener(CANVAS_BASE_EVENT, onCanvasBase);
  void readUniversityInputs();
  void exposeCanvasForTests();
  const undo = [
    installCourseServices({
      isUnitCode: (text) => isUnitCode(text),
      displayCode: (code) => labelOfKey(code.trim().toUpperCase()),
      // Week links stay good up to week 13 even in a shorter term, so old links keep working.
      teachingWeeks: () => Math.max(currentWeeks(), 13),
      teachingWeekOf: (date) => {
        const week = teachingWeek(date);
        return typeof week === "number" ? week : null;
      },
      kindLabel: (a) => KIND_LABELS[classify(a)][0],
      university: () => {
        const id = universityInForce();
        const entry = universityById(id);
        return entry ? { id: entry.id, short: universityShort(), name: entry.name, aiAcknowledgement: currentProfile().rules.aiAcknowledgement } : null;
      },
      universities: () =>
        UNIVERSITIES.map((u) => ({ id: u.id, short: u.short, name: u.name, canvasHost: u.canvasHost, timetableSteps: u.timetable?.steps ?? null, timetableName: u.timetable?.name ?? null })),
      setUniversity: (id, typedName) => setAccountUniversity(id, typedName ?? null),
      averages,
      DataProvider: CourseDataProvider,
    }),
    installTermServices({
      now: termNow,
      hasPublishedTerms: () => currentProfile().terms.length > 0,
      universityShort: () => universityShort(),
      subscribe: (listener) => {
        const a = subscribeTerms(listener);
        const b = subscribeUniversity(listener);
        return () => {
          a();
          b();
        };
      },
    }),
    installFramePieces({
      termPhase: (now) => {
        const line = statusLine(termList(), dayOfDate(now), currentProfile());
        return { label: line.label, detail: line.detail };
      },
      background: [{ key: "widget-feed", Component: WidgetFeed }],
    }),
    installTodayPieces({
      termWeek: (now) => {
        const day = dayOfDate(now);
        const phase = phaseOf(termList(), day);
        if (phase.kind !== "teaching") return null;
        return { week: phase.week, total: phase.term.weeks, detail: statusLine(termList(), day, currentProfile()).detail };
      },
    }),
    registerCourseScreens(),
    installCalendarPieces(PLANNER_CALENDAR_PIECES),
    // The assessment workspace copies a Canvas brief as text, read the one way Canvas HTML is read.
    installWorkspaceServices({ htmlToText: (html) => htmlToText(html) }),
    installCanvasFeed(),
    installFramePieces({
      CanvasSetup: CanvasSetupForm,
      UnitDialog,
      NotificationsBell,
      CanvasFeed: { Card: FeedCard, kept: feedKept },
      TimetableCard: TimetableSetupCard,
      connectionSources: [{ key: "courses", sources: courseConnectionSources }],
      background: [{ key: "canvas-token-reminder", Component: CanvasTokenReminder }],
    }),
    installSettingsPieces({
      ConnectionsOverview,
      connectionCards: [
        { key: "canvas", order: 2, Component: CanvasCard },
        { key: "timetable", order: 3, Component: TimetableSetupCard },
        { key: "canvas-feed", order: 4, Component: FeedCard },
        { key: "notes-folder", order: 5, Component: NotesFolderCard },
      ],
    }),
    installTodayPieces({
      notices: [
        { key: "canvas-token", Component: CanvasTokenBanner },
        { key: "stream-question", Component: CompactStreamQuestions },
        { key: "study-check-in", Component: TodayCheckIn },
      ],
      AddDeadlineButton,
      QuickActions,
      MessageReader,
    }),
  ];
  return () => {
    window.removeEventListener(CANVAS_BASE_EVENT, onCanvasBase);
    for (const u of undo.reverse()) u();
  };
}
