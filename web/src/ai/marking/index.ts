// Assessment-workspace prompts and the marking engine.
export * from "./prompts";
export * from "./engine";
export * from "./markWork";
export * from "./runs";
export * from "./workspace";
export * from "./MarkingResultView";
export * from "./MarkTab";
