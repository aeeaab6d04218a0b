import { isDesktop } from "../shell";

// True when the page runs inside the desktop program (the native bridge is present), false in a
// plain browser. Native commands are only available when it is true.
export function isDesktopShell(): boolean {
  return isDesktop();
}

// Texts are written with Mac words; on Linux a fixed set of them reads differently. The order
// matters: longer phrases come before the words inside them.
const WORDING: ReadonlyArray<readonly [RegExp, string]> = [
  [/\b(?:the|your) Applications folder\b/g, "the install folder"],
  [/\bApplications folder\b/g, "the install folder"],
  // Dictation's on-device English comes from the English speech model package here.
  [/Turning on Dictation in System Settings, Keyboard may add it\./g, "Installing the English speech model (the pocketsphinx-en-us package) may add it."],
  [/Turn on Dictation in System Settings, Keyboard\./g, "Install the English speech model (the pocketsphinx-en-us package)."],
  // Looking at another window: X11 needs no permission, so the only refusal is a Wayland session.
  [/macOS will ask next\. /g, ""],
  [
    /macOS has not given Tuvora permission to record the screen\. Turn Tuvora on in System Settings, Privacy and Security, Screen Recording, then quit and open Tuvora again\./g,
    "Tuvora cannot look at other windows in a Wayland session. Log in with an X11 session, then open Tuvora again.",
  ],
  [/\bSystem Settings\b/g, "Settings"],
  // No iCloud Drive here, so a folder in Documents syncs only through a sync app of its own.
  [/ If Desktop and Documents syncing is on in iCloud settings, a folder in Documents syncs too\./g, ""],
  // No iCloud Drive or OneDrive folders here: any folder a sync app looks after does the same.
  [/\bPut the folder in iCloud Drive or OneDrive and your notes follow you\b/g, "Put the folder where a sync app you use keeps its files and your notes follow you"],
  [/\bthe Tuvora app on a Mac\b/g, "the desktop app"],
  [/\bthe Mac app\b/g, "the desktop app"],
  [/\bNotification Center\b/g, "notifications"],
  [/\bMac widgets\b/g, "desktop widgets"],
  [/\bMacs\b/g, "computers"],
  [/\bthis Mac\b/g, "this computer"],
  [/\bThis Mac\b/g, "This computer"],
  [/\byour Mac\b/g, "your computer"],
  [/\bYour Mac\b/g, "Your computer"],
  [/\bthe Mac's\b/g, "the computer's"],
  [/\bthe Mac\b/g, "the computer"],
  [/\ba Mac\b/g, "a computer"],
  [/\bFinder\b/g, "Files"],
  [/\bKeychain\b/g, "keyring"],
  // A modifier symbol written straight before its key ("⌘K") becomes "Ctrl+K".
  [/⌘(?=[^\s+])/g, "Ctrl+"],
  [/⌥(?=[^\s+])/g, "Alt+"],
  [/⇧(?=[^\s+])/g, "Shift+"],
  [/⌘/g, "Ctrl"],
  [/⌥/g, "Alt"],
  [/⇧/g, "Shift"],
];

// A lower-case replacement that opens a sentence takes a capital ("Keychain" → "Keyring").
const opensSentence = (before: string) => before === "" || /(?:[.!?:]\s+|\n)$/.test(before);

// Rewrites the Mac-specific words of an English text for this platform; nothing else changes.
export function platformWording(text: string): string {
  let out = text;
  for (const [pattern, replacement] of WORDING) {
    out = out.replace(pattern, (_match, offset: number, whole: string) =>
      opensSentence(whole.slice(0, offset)) ? replacement.charAt(0).toUpperCase() + replacement.slice(1) : replacement,
    );
  }
  return out;
}
