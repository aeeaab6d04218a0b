// Point-and-ask in the interface: the card's page, asking about a capture and the native bridge.
export { PointSurface } from "./surface";
export { installPoint } from "./install";
export { describeCapture, screenDescription, pointInstructions, splitAnswer, marksForStep, wordsInside, stripDirectives, toGrid, textLines, parseTarget, parseDirective } from "./model";
export { exposePointForTests } from "./testHook";
export { pointBridge, pointEvents, POINT_DESKTOP_ONLY } from "../shell";
export type * from "./types";
