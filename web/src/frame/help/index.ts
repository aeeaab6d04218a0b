// Help and feedback: the wrappers of the help commands, the wording, the message dialog and the
// places it opens from (the "Need a hand?" entry, the Help section, the crash footer).
export {
  sendHelp,
  loadHelpDetails,
  checkHelpRequest,
  signedInEmail,
  HELP_CODES,
  type HelpCode,
  type HelpContext,
  type HelpRequest,
  type HelpResult,
  type HelpDetails,
} from "./api";
export { helpDetailsLine, copyHelpDetails, helpMessageFor, HELP_MAX, type HelpWording } from "./model";
export { NeedAHand, type NeedAHandProps } from "./NeedAHand";
export { HelpDialog, type HelpDialogProps } from "./HelpDialog";
export { HelpSection } from "./HelpSection";
export { HelpFooter } from "./HelpFooter";
