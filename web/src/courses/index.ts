// Courses: the universities and their grading, the term, units, assessments and marks.
export * from "./universities";
export * from "./term";
export * from "./units";
export * from "./assessments";
export * from "./marks";
