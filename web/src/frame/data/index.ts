// The frame's view of the student's data and of the features it hosts but does not own.
export type {
  AppData,
  AppValue,
  Assessment,
  AssessmentKind,
  AssessmentStatus,
  ClassEvent,
  CurrentClass,
  LiveState,
  LiveStateName,
  PastUnit,
  EditableField,
  Stream,
  Timetable,
  TimetableEvent,
  TimetableSource,
  StoredTimetable,
  AppOperations,
  AssessmentFields,
  AssessmentPatch,
  UnitResult,
  NotMineRecord,
  Unit,
  University,
  UniversityListing,
} from "./types";
export { AppContext, AppDataProvider, useApp, useToastLine, FIXED_OPERATIONS } from "./app";
export { FrameDataProvider, sampleMode } from "./FrameDataProvider";
export { aiServices, installAiServices, useAiLive, type AiServices, type AiLive, type LiveAiRoute, type LiveAllowance, type LiveAiStatus } from "./aiLive";
export { emptyAppData, emptyLiveState } from "./empty";
export { accountServices, installAccountServices, type AccountServices, type AccountUniversity, type AccountChange } from "./accountServices";
export {
  courseServices,
  installCourseServices,
  unitInitials,
  unitTones,
  streamOfTitle,
  DEFAULT_COURSE_SERVICES,
  CanvasError,
  type CourseServices,
  type Averages,
} from "./courses";
export { unitNextItem, classWord, clockTime, dayWord, byUrgency, type NextItem } from "./nextItem";
export { FrameSlotsProvider, useFrameSlots, type FrameSlots, type AccountInfo, type NoteHit, type WemiAvatarProps, type WemiFaceProps, type CompanionAssistant, type CompanionAssistantView, type CompanionChatLine, type CompanionAskOptions, type CompanionAskResult } from "./slots";
export { wantsSampleData, sampleDataAllowed } from "./testBuild";
export { sampleAppData } from "./sample";
