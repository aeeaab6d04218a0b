// The account: the commands, the words for what went wrong, the checks, the page's account record
// and the screens that show it.
export * from "./client";
export { account, accountStore, accountFrameServices, useAccount, setUniversity, refresh, startAccount, type AccountRecord, type ActionResult } from "./store";
export { installAccount } from "./install";
export { AccountFlow, AccountSection, SignInPage, UniversityPrompt } from "./screens";
