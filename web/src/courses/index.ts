// Courses: the universities and their grading, the term, units, assessments and marks; the
// timetable from calendar feeds.
export * from "./universities";
export * from "./term";
export * from "./units";
export * from "./assessments";
export * from "./marks";
export * from "./calendar";
export * from "./timetable";
export { installCourses } from "./install";
export { MarksCard, WhatIfCard, FinishedUnitsCard } from "./MarksCards";
export { WhereYouStand } from "./WhereYouStand";
export { ResultDialog } from "./ResultDialog";
export { ImportDialog } from "./ImportDialog";
