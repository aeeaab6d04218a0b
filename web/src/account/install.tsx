import { feature, installAccountServices, installFramePieces, installSettingsPieces, registerFeature, unregisterFeature } from "../frame";
import { AccountSection, AccountSlot, SignInPage, UniversityPrompt } from "./screens";
import { accountFrameServices, startAccount } from "./store";
import "./account.css";

// Puts the account into the frame: the sign-in page, the Account card, the university prompt, the
// account slot and the services the setup reaches the account through; reads the held session once. Answers a function that takes them out.
export function installAccount(): () => void {
  registerFeature(feature("signin", [{ path: "/signin", element: <SignInPage /> }]));
  const undo = [
    installSettingsPieces({ AccountSection }),
    installFramePieces({ UniversityPrompt, slotProviders: [{ key: "account", Component: AccountSlot }] }),
    installAccountServices(accountFrameServices),
  ];
  startAccount();
  return () => {
    unregisterFeature("signin");
    for (const fn of undo.reverse()) fn();
  };
}
