// The Find palette and the model of its results.
export { FindPalette, FindProvider, useFind, isFindShortcut } from "./FindPalette";
export { buildFindIndex, findResults, findHeading, FIND_LIMIT, type FindEntry, type FindIndex, type FindSource, type FindNote, type FindHelp } from "./model";
