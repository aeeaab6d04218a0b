// Wemi's projects: the list in the notes folder, each project's folder and files, and the rules
// that check and clean them.
export * from "./model";
export * from "./store";
export * from "./closed";
