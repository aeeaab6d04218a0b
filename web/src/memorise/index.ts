// Memorise: the Study hub's stage for learning a text word for word, listening through the speech
// layer and reading lines in Wemi's voice.
export { MemoriseStage, type MemoriseDeps } from "./MemoriseStage";
export { LineLoop, listenForAnswer, ANSWER_QUIET_MS, WHOLE_QUIET_MS, type Answer, type Listener, type Voice, type LoopView } from "./loop";
export { installMemorise } from "./install";
