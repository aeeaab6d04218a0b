import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CONSENT_KEY } from "../consent";
import { TERM_KEY } from "../term";
import { desktopPage, SettingsHarness } from "./testing";
import { CONFIRM_MS } from "./confirm";

// Whole-page renders with role queries are slow in jsdom on a busy machine; a harness limit, not a
// speed check.
const RENDER_TIMEOUT = 30_000;
// How long a query waits for a card on a busy machine.
const WAIT = { timeout: 10_000 };

const toast = () => screen.getAllByRole("status").find((s) => s.classList.contains("settings-toast-region"))!;
const pressed = (group: string) =>
  within(screen.getByRole("group", { name: group }))
    .getAllByRole("button")
    .find((b) => b.getAttribute("aria-pressed") === "true")?.textContent;

describe("settings page", { timeout: RENDER_TIMEOUT }, () => {
  let page: ReturnType<typeof desktopPage> | null = null;
  afterEach(() => {
    page?.done();
    page = null;
    vi.useRealTimers();
  });

  it("lists the eight sections and marks the current one", () => {
    render(<SettingsHarness path="/settings/general" />);
    const nav = screen.getByRole("navigation", { name: "Settings sections" });
    const links = within(nav).getAllByRole("link");
    expect(links.map((l) => l.textContent)).toEqual(["Connections", "General", "Wemi", "AI", "Memory", "Privacy", "Account", "Help"]);
    expect(links.filter((l) => l.getAttribute("aria-current") === "page").map((l) => l.textContent)).toEqual(["General"]);
  });

  it("choosing the theme already chosen confirms nothing", () => {
    render(<SettingsHarness path="/settings/general" />);
    expect(pressed("Theme")).toBe("System");
    fireEvent.click(screen.getByRole("button", { name: "System" }));
    expect(toast().textContent).toBe("");
  });

  it("two quick changes show only the second confirmation, and its undo puts back the value before it", async () => {
    render(<SettingsHarness path="/settings/general" />);
    fireEvent.click(screen.getByRole("button", { name: "Light" }));
    expect(toast().textContent).toContain("Theme set to Light");
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    expect(toast().textContent).toContain("Theme set to Dark");
    expect(toast().textContent).not.toContain("Light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    fireEvent.click(within(toast()).getByRole("button", { name: "Undo" }));
    expect(pressed("Theme")).toBe("Light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    await waitFor(() => expect(toast().textContent).toBe(""), WAIT);
  });

  it("a confirmation stays while the pointer rests on it and closes 6 seconds after it leaves", async () => {
    vi.useFakeTimers();
    render(<SettingsHarness path="/settings/general" />);
    fireEvent.click(screen.getByRole("button", { name: "Forest" }));
    const line = toast().querySelector(".settings-toast")!;
    fireEvent.pointerEnter(line);
    act(() => vi.advanceTimersByTime(CONFIRM_MS * 2));
    expect(toast().textContent).toContain("Atmosphere set to Forest");
    fireEvent.pointerLeave(line);
    act(() => vi.advanceTimersByTime(CONFIRM_MS - 100));
    expect(toast().textContent).toContain("Atmosphere set to Forest");
    act(() => vi.advanceTimersByTime(200));
    vi.useRealTimers();
    await waitFor(() => expect(toast().textContent).toBe(""), WAIT);
  });

  describe("term", () => {
    const weeks = () => screen.getByRole("spinbutton", { name: "Teaching weeks" });
    const start = () => screen.getByLabelText("Week 1 starts");

    it("checks the form only on an explicit save: 21 weeks and Return shows the error and saves nothing", () => {
      render(<SettingsHarness path="/settings/general" />);
      fireEvent.change(start(), { target: { value: "2026-02-23" } });
      fireEvent.change(weeks(), { target: { value: "21" } });
      expect(screen.queryByRole("alert")).toBeNull();
      fireEvent.keyDown(weeks(), { key: "Enter" });
      expect(screen.getByRole("alert").textContent).toBe("Teaching weeks is a whole number from 1 to 20.");
      expect(window.localStorage.getItem(TERM_KEY)).toBeNull();
      expect(toast().textContent).toBe("");
    });

    it("emptying both the start and the weeks clears the error and saves nothing", () => {
      render(<SettingsHarness path="/settings/general" />);
      fireEvent.change(weeks(), { target: { value: "21" } });
      fireEvent.blur(weeks());
      expect(screen.getByRole("alert").textContent).toBe("Pick the first day of Week 1.");
      fireEvent.change(weeks(), { target: { value: "" } });
      fireEvent.blur(weeks());
      expect(screen.queryByRole("alert")).toBeNull();
      expect(window.localStorage.getItem(TERM_KEY)).toBeNull();
    });

    it("saves a valid term on Return, snapped to its Monday, and undo puts back the term before", () => {
      render(<SettingsHarness path="/settings/general" />);
      fireEvent.change(start(), { target: { value: "2026-02-25" } });
      expect(screen.getByText("Week 1 starts on the Monday, Mon 23 Feb.")).toBeTruthy();
      fireEvent.change(weeks(), { target: { value: "12" } });
      fireEvent.keyDown(weeks(), { key: "Enter" });
      expect(toast().textContent).toContain("Term saved");
      expect(JSON.parse(window.localStorage.getItem(TERM_KEY)!)).toMatchObject({ start: "2026-02-23", weeks: 12, breakAfter: null, breakWeeks: 1 });
      // The same form again saves nothing more.
      fireEvent.blur(weeks());
      fireEvent.change(weeks(), { target: { value: "13" } });
      fireEvent.keyDown(weeks(), { key: "Enter" });
      expect(JSON.parse(window.localStorage.getItem(TERM_KEY)!).weeks).toBe(13);
      fireEvent.click(within(toast()).getByRole("button", { name: "Undo" }));
      expect(JSON.parse(window.localStorage.getItem(TERM_KEY)!).weeks).toBe(12);
      expect((weeks() as HTMLInputElement).value).toBe("12");
    });
  });

  describe("desktop cards", () => {
    it("an emptied quiet-hours field writes nothing; a new time writes all three keys and undo writes the old three", async () => {
      page = desktopPage();
      page.stores.preset("settings.json", { wemiQuietFrom: "21:30" });
      render(<SettingsHarness path="/settings/general" />);
      const from = await screen.findByLabelText("Quiet hours start", {}, WAIT);
      expect((from as HTMLInputElement).value).toBe("21:30");
      fireEvent.change(from, { target: { value: "" } });
      expect(page.stores.writes).toEqual([]);
      expect(toast().textContent).toBe("");
      fireEvent.change(from, { target: { value: "23:15" } });
      expect(toast().textContent).toContain("Quiet from 23:15");
      await waitFor(() => expect(page!.stores.writes.map((w) => [w.key, w.value])).toEqual([
        ["wemiNotify", "on"],
        ["wemiQuietFrom", "23:15"],
        ["wemiQuietTo", "07:00"],
      ]), WAIT);
      fireEvent.click(within(toast()).getByRole("button", { name: "Undo" }));
      await waitFor(() => expect(page!.stores.setting("wemiQuietFrom")).toBe("21:30"), WAIT);
      expect(page.stores.writes.length).toBe(6);
    });

    it.each([
      { stored: "7", shown: "14 days" },
      { stored: "30", shown: "30 days" },
      { stored: "0", shown: "Don't keep" },
      { stored: "forever", shown: "14 days" },
    ])("a stored audio time of $stored shows $shown", async ({ stored, shown }) => {
      page = desktopPage();
      page.stores.preset("settings.json", { recordingAudioDays: stored });
      render(<SettingsHarness path="/settings/general" />);
      await screen.findByRole("group", { name: "Keep the audio for" }, WAIT);
      expect(pressed("Keep the audio for")).toBe(shown);
    });

    it("a failed settings read shows the built-in defaults", async () => {
      page = desktopPage();
      page.fake.on("settings_defaults", () => {
        throw "unreadable";
      });
      render(<SettingsHarness path="/settings/general" />);
      await screen.findByRole("group", { name: "Keep the audio for" }, WAIT);
      expect(pressed("Keep the audio for")).toBe("14 days");
      expect(pressed("Notifications")).toBe("On");
      expect((screen.getByLabelText("Quiet hours end") as HTMLInputElement).value).toBe("07:00");
      expect(pressed("Desktop widgets")).toBe("On");
    });

    it("withdrawing recording consent says recording will ask again, and undo gives it back", async () => {
      page = desktopPage();
      window.localStorage.setItem(CONSENT_KEY, "2026-03-01T09:00:00.000Z");
      render(<SettingsHarness path="/settings/general" />);
      const box = await screen.findByRole("checkbox", { name: /I'll only record where I'm allowed to/ }, WAIT);
      expect((box as HTMLInputElement).checked).toBe(true);
      fireEvent.click(box);
      expect(toast().textContent).toContain("Recording will ask again");
      expect(window.localStorage.getItem(CONSENT_KEY)).toBeNull();
      fireEvent.click(within(toast()).getByRole("button", { name: "Undo" }));
      expect((box as HTMLInputElement).checked).toBe(true);
      expect(window.localStorage.getItem(CONSENT_KEY)).not.toBeNull();
    });

    it("the widgets switch writes its key and tells the feed writer", async () => {
      page = desktopPage();
      const heard = vi.fn();
      window.addEventListener("tuvora:mac-widgets", heard);
      render(<SettingsHarness path="/settings/general" />);
      await screen.findByRole("group", { name: "Desktop widgets" }, WAIT);
      fireEvent.click(within(screen.getByRole("group", { name: "Desktop widgets" })).getByRole("button", { name: "Off" }));
      expect(toast().textContent).toContain("Widgets off");
      await waitFor(() => expect(heard).toHaveBeenCalledTimes(1), WAIT);
      expect(page.stores.setting("macWidgets")).toBe("off");
      window.removeEventListener("tuvora:mac-widgets", heard);
    });
  });

  it("outside the desktop program the Connections and Wemi sections say where they are set up", () => {
    const { unmount } = render(<SettingsHarness path="/settings/connections" />);
    expect(screen.getByText("This belongs to the Tuvora desktop app.")).toBeTruthy();
    expect(screen.getByText(/live on your computer, so they are set up there\./)).toBeTruthy();
    unmount();
    render(<SettingsHarness path="/settings/wemi" />);
    expect(screen.getByRole("heading", { name: "Wemi on this computer" })).toBeTruthy();
    expect(screen.getByText("Wemi lives on your computer, beside the app, so it is set up in the desktop app.")).toBeTruthy();
  });
});

describe("cards of other owners", { timeout: RENDER_TIMEOUT }, () => {
  it("stand in their order whoever installs them first, and a later install under the same key replaces a card", async () => {
    const { installSettingsPieces } = await import("./settingsPieces");
    const card = (text: string) => () => <p>{text}</p>;
    const page = desktopPage();
    const undo = [
      installSettingsPieces({ connectionCards: [{ key: "notes", order: 5, Component: card("notes folder") }] }),
      installSettingsPieces({ connectionCards: [{ key: "canvas", order: 2, Component: card("canvas old") }] }),
      installSettingsPieces({ connectionCards: [{ key: "canvas", order: 2, Component: card("canvas") }, { key: "ai", order: 6, Component: card("ai") }] }),
    ];
    try {
      render(<SettingsHarness path="/settings/connections" />);
      const texts = [...document.querySelectorAll(".settings-cards p")].map((p) => p.textContent);
      expect(texts).toEqual(["canvas", "notes folder", "ai"]);
    } finally {
      undo.reverse().forEach((u) => u());
      page.done();
    }
  });
});
