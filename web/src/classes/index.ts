// The class session: one lecture or tutorial of a unit's week, with its material and the student's
// writing, placed on the Study hub's stage; and its rules (the class on now, the recording claim,
// the split, stamps and the week's best file).
export { ClassSessionScreen } from "./ClassSession";
export { WeeksTab } from "./WeeksTab";
export { ClassAutoStart } from "./ClassAutoStart";
export { anchorWeek, weekRows, foldRows, thisWeekItems, type WeekRow, type ThisWeekItem } from "./weeks";
export { installClasses } from "./install";
export {
  classInProgress,
  claimAutostart,
  autostartClaimed,
  autostartTarget,
  autostartOf,
  streamOfClassTitle,
  clampSplit,
  readSplit,
  splitAfterKey,
  autoStamp,
  insertStamp,
  stampedParagraphs,
  bestFile,
  AUTOSTART_KEY,
  SPLIT_KEY,
  type ClassNow,
  type AutostartState,
  type WeekFile,
} from "./rules";
