// The launch animation: the scene it plans, how it draws a frame, and the player that runs it (in a
// worker where it can).
export { documentShown, playLaunch, scenePixelRatio, type LaunchDeps, type LaunchLook, type LaunchRun, type WorkerLike } from "./player";
export { drawFrame, FramePainter, type Context2D } from "./draw";
export { buildScene, waitForFont } from "./pictures";
export { MARK_COLOURS, WORD_FONT } from "./mark";
export { DONE_AT } from "./timeline";
export { type ScenePlan } from "./scene";
