// The setup at /wizard: its record and rules, the screen, and the check that opens it on a fresh
// install.
export { SetupScreen } from "./SetupScreen";
export { SetupAutoOpen } from "./AutoOpen";
export { loadSetupRecord, saveSetupRecord } from "./store";
export { SETUP_STEPS, STEP_LABELS, cleanRecord, hydrate, readQuery, opensByItself, type SetupRecord, type SetupStep, type SetupSession } from "./model";
