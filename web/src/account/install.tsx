import { feature, installFramePieces, installSettingsPieces, registerFeature, unregisterFeature } from "../frame";
import { AccountSection, AccountSlot, SignInPage, UniversityPrompt } from "./screens";
import { startAccount } from "./store";
import "./account.css";

// Puts the account into the frame: the sign-in page, the Account card, the university prompt and
// the account slot; reads the held session once. Answers a function that takes them out.
export function installAccount(): () => void {
  registerFeature(feature("signin", [{ path: "/signin", element: <SignInPage /> }]));
  const undo = [
    installSettingsPieces({ AccountSection }),
    installFramePieces({ UniversityPrompt, slotProviders: [{ key: "account", Component: AccountSlot }] }),
  ];
  startAccount();
  return () => {
    unregisterFeature("signin");
    for (const fn of undo.reverse()) fn();
  };
}
