// Courses: the universities and their grading, the term, units, assessments and marks; the
// timetable from calendar feeds; the Canvas client.
export * from "./universities";
export * from "./term";
export * from "./units";
export * from "./assessments";
export * from "./marks";
export * from "./calendar";
export * from "./timetable";
export * from "./canvas";
export * from "./canvasReads";
export * from "./canvasConnection";
export * from "./materials";
export { canvasInbox, canvasConversation, type OpenedConversation } from "./canvasFeed";
export { installCourses } from "./install";
export { installCardsDue } from "./widgetFeed";
export { MarksCard, WhatIfCard, FinishedUnitsCard } from "./MarksCards";
export { WhereYouStand } from "./WhereYouStand";
export { ResultDialog } from "./ResultDialog";
export { DeadlineDialog } from "./DeadlineDialog";
export { ImportDialog } from "./ImportDialog";
export { ExamPlanTab } from "./ExamPlan";
export { comingExams, countdownText, examDateText, type ComingExam } from "./exams";
export { acceptStudyBlock, courseTurnServices, publishCourses, publishedAssessments, unpublishCourses, type PublishedCourses } from "./readOuts";
export {
  unitBlocks,
  putBlock,
  allBlocks,
  clockMinutes,
  instantOf,
  listBreaks,
  applyCheckIn,
  CHECK_IN_ACTIONS,
  BLOCKS_EVENT,
  BREAKS_EVENT,
  type StudyBlock,
  type StudyBreak,
  type UnitBlock,
  type CheckInAction,
} from "./studyBlocks";
export { installCalendarPieces } from "./calendarPieces";
export { installWorkspacePieces, WorkspacePiecesProvider, type AiUseSectionProps, type MarkTabProps, type WorkspacePieces, type WorkspaceQuestion, type WorkspaceQuestionKind } from "./workspacePieces";
export { installUnitPieces, UnitPiecesProvider, type UnitPieces } from "./unitPieces";
export { useWorkspaceOf } from "./WorkspacePage";
