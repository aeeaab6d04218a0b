// The tutorial video, "How to use Tuvora": the window's video store, the player and the sheet.
export {
  useTutorialVideo,
  openTutorial,
  closeTutorial,
  useTutorialSheet,
  tutorialStore,
  resetTutorialStore,
  TutorialStore,
  progressFraction,
  videoBytes,
  type VideoState,
  type TutorialOrigin,
} from "./store";
export { TutorialPlayer, TUTORIAL_TITLE, TUTORIAL_LENGTH, SHEET_OFFLINE, SETUP_OFFLINE, type TutorialPlayerProps } from "./TutorialPlayer";
export { TutorialSheet, installHostedAccessCard, hostedAccessCard, HOSTED_ACCESS_LEAD, type HostedAccessCardProps } from "./TutorialSheet";
