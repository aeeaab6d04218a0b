import { describe, expect, it } from "vitest";
import { platformWording } from "./platform";

describe("platformWording", () => {
  it.each([
    ["this Mac", "Wemi lives on this Mac, beside the app.", "Wemi lives on this computer, beside the app."],
    ["your Mac", "Following your Mac, which is dark right now.", "Following your computer, which is dark right now."],
    ["Mac widgets", "Mac widgets", "Desktop widgets"],
    ["Macs", "It signs you out of Tuvora on your other Macs.", "It signs you out of Tuvora on your other computers."],
    ["Finder", "Reveal in Finder", "Reveal in Files"],
    [
      "iCloud's Documents syncing",
      "Kept on this Mac only. If Desktop and Documents syncing is on in iCloud settings, a folder in Documents syncs too.",
      "Kept on this computer only.",
    ],
    [
      "the cloud folders for notes",
      "Where your notes live. Put the folder in iCloud Drive or OneDrive and your notes follow you to your other devices.",
      "Where your notes live. Put the folder where a sync app you use keeps its files and your notes follow you to your other devices.",
    ],
    ["Keychain", "Your key is kept in the Keychain.", "Your key is kept in the keyring."],
    ["System Settings", "Open System Settings → Privacy", "Open Settings → Privacy"],
    ["Notification Center", "Reminders appear in Notification Center.", "Reminders appear in notifications."],
    ["Applications folder", "Move Tuvora to your Applications folder", "Move Tuvora to the install folder"],
    ["a shortcut", "Press ⌘K to find anything", "Press Ctrl+K to find anything"],
    ["modifiers together", "Hold ⌥⌘ and point", "Hold Alt+Ctrl and point"],
    ["a lone symbol", "⌘ then click", "Ctrl then click"],
    ["shift with its key", "press ⌘⇧O to open it", "press Ctrl+Shift+O to open it"],
    ["a sentence that opens with a reworded name", "Keychain access was denied. Notification Center is off.", "Keyring access was denied. Notifications is off."],
    [
      "the dictation remedy",
      "This Mac cannot transcribe English on its own. Turning on Dictation in System Settings, Keyboard may add it.",
      "This computer cannot transcribe English on its own. Installing the English speech model (the pocketsphinx-en-us package) may add it.",
    ],
    ["the dictation instruction", "Turn on Dictation in System Settings, Keyboard.", "Install the English speech model (the pocketsphinx-en-us package)."],
    ["the Mac app", "Wemi speaks in the Mac app.", "Wemi speaks in the desktop app."],
    ["the Tuvora app on a Mac", "Open the Tuvora app on a Mac to record.", "Open the desktop app to record."],
    ["the Mac and a Mac", "Nothing leaves the Mac's disk or the Mac, on a Mac.", "Nothing leaves the computer's disk or the computer, on a computer."],
    ["other words untouched", "Macro economics on a MacBook", "Macro economics on a MacBook"],
    ["finderless text untouched", "Pathfinder notes", "Pathfinder notes"],
  ])("%s", (_name, input, expected) => {
    expect(platformWording(input)).toBe(expected);
  });
});
