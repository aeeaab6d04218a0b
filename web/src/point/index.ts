// Point-and-ask in the interface: the card's page, asking about a capture and the native bridge.
export { PointSurface } from "./surface";
export { PointSettings, PointSettingsCard, SavingField, ActionRow } from "./PointSettings";
export { installPoint } from "./install";
export {
  DEFAULT_ACTIONS,
  KEY_NAMES,
  parseChord,
  chordText,
  chordProblem,
  chordGlyphs,
  chordWords,
  chordHasButton,
  speakOf,
  clipText,
  readActions,
  writeActions,
  actionById,
  newActionId,
  promptFor,
  recordError,
  type PointAction,
} from "./actions";
export { describeCapture, screenDescription, pointInstructions, splitAnswer, marksForStep, wordsInside, stripDirectives, toGrid, textLines, parseTarget, parseDirective } from "./model";
export { exposePointForTests } from "./testHook";
export { pointBridge, pointEvents, POINT_DESKTOP_ONLY } from "../shell";
export type * from "./types";
