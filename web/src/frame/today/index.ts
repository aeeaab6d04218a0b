// Today: the dashboard screen, its layout and the pieces other features install into it.
export { TodayScreen, BASE_SECTIONS, knownSections, starters, type TodaySection } from "./TodayScreen";
export { installTodayPieces, TodayPiecesProvider, useTodayPieces, type TodayPieces, type Starter, type TermWeek } from "./todayPieces";
export { layoutActions, loadLayout, useLayoutState, LAYOUT_FILE, LAYOUT_KEY, LAYOUT_MIRROR, type LayoutState } from "./layoutStore";
export { readLayout, effectiveEntries, packRows, tileId, tileSlug, featureCardId, EMPTY_LAYOUT, type TodayLayout, type LayoutEntry, type LayoutKind } from "./layout";
export { nextThing, statement, statementText, type NextThing, type Statement } from "./nextThing";
