import { installArtifactPieces } from "../ai";
import { installCalendarPieces } from "../courses";
import { feature, installTodayPieces, registerFeature, routes, unregisterFeature } from "../frame";
import { useCardsDueBadge, useDueFigures } from "./figures";
import { fileCards } from "./filing";
import { installRevisePieces } from "./pieces";
import { PracticeTab } from "./PracticeTab";
import { CoverageTab } from "./CoverageTab";
import { ReviseScreen } from "./ReviseScreen";
import { installStudyPieces, StudyScreen, type StageProps } from "./StudyScreen";
import { exposeStudyForTests } from "./testHook";

// Exam prep's practice questions: Revise's Practice tab for the unit studied.
function PracticeStage({ unit }: StageProps) {
  return <PracticeTab unit={unit} />;
}

// Registers Study, and Revise with its badge, and the due figures on Today; answers a function that takes
// them away again.
export function installStudy(): () => void {
  registerFeature(
    feature("study", [
      { path: "/study", element: <StudyScreen /> },
      { path: "/study/:code", element: <StudyScreen /> },
    ]),
  );
  registerFeature(feature("revise", [{ path: "/revise", element: <ReviseScreen /> }], { useBadge: useCardsDueBadge }));
  const undoToday = installTodayPieces({ revisionFigures: useDueFigures });
  const undoTabs = installRevisePieces({ PracticeTab, CoverageTab });
  const undoStages = installStudyPieces({ stages: { practice: PracticeStage } });
  // A class on the Calendar opens its unit here, at its week, on the stage of its stream (a stream
  // that is no way of studying, a seminar say, opens the choices).
  const undoCalendar = installCalendarPieces({ studyRoute: (unit, week, stream) => routes.studyUnit(unit, week, stream) });
  // Wemi's flash-card artifacts go to Revise as a set of their own, marked as made by AI.
  const undoArtifacts = installArtifactPieces({ fileCards: (where, cards) => fileCards({ unit: where.unit, week: null, source: where.source, ai: true }, cards) });
  void exposeStudyForTests();
  return () => {
    undoArtifacts();
    undoCalendar();
    undoStages();
    undoTabs();
    undoToday();
    unregisterFeature("revise");
    unregisterFeature("study");
  };
}
