import { describe, expect, it } from "vitest";
import { platformWording } from "./platform";

describe("platformWording", () => {
  it.each([
    ["this Mac", "Wemi lives on this Mac, beside the app.", "Wemi lives on this computer, beside the app."],
    ["your Mac", "Following your Mac, which is dark right now.", "Following your computer, which is dark right now."],
    ["Mac widgets", "Mac widgets", "Desktop widgets"],
    ["Finder", "Reveal in Finder", "Reveal in Files"],
    ["Keychain", "Your key is kept in the Keychain.", "Your key is kept in the keyring."],
    ["System Settings", "Open System Settings → Privacy", "Open Settings → Privacy"],
    ["Notification Center", "Reminders appear in Notification Center.", "Reminders appear in notifications."],
    ["Applications folder", "Move Tuvora to your Applications folder", "Move Tuvora to the install folder"],
    ["a shortcut", "Press ⌘K to find anything", "Press Ctrl+K to find anything"],
    ["modifiers together", "Hold ⌥⌘ and point", "Hold Alt+Ctrl and point"],
    ["a lone symbol", "⌘ then click", "Ctrl then click"],
    ["a sentence that opens with a reworded name", "Keychain access was denied. Notification Center is off.", "Keyring access was denied. Notifications is off."],
    ["other words untouched", "Macro economics on a MacBook", "Macro economics on a MacBook"],
    ["finderless text untouched", "Pathfinder notes", "Pathfinder notes"],
  ])("%s", (_name, input, expected) => {
    expect(platformWording(input)).toBe(expected);
  });
});
