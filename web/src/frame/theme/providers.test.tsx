import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AtmosphereProvider, useAtmosphere } from "./AtmosphereProvider";
import { desktopWithStore, fakeMedia, leaveDesktop, removeMedia, settle, type StoreAnswer } from "./testing";
import { readThemeStore } from "./themeStore";
import { ThemeProvider, useTheme } from "./ThemeProvider";

function ThemeProbe() {
  const { theme, resolved, setTheme } = useTheme();
  return (
    <>
      <output aria-label="theme">{theme}</output>
      <output aria-label="resolved">{resolved}</output>
      <button onClick={() => setTheme("dark")}>Dark</button>
      <button onClick={() => setTheme("system")}>System</button>
    </>
  );
}

function AtmosphereProbe() {
  const { atmosphere, setAtmosphere } = useAtmosphere();
  return (
    <>
      <output aria-label="atmosphere">{atmosphere}</output>
      <button onClick={() => setAtmosphere("navy")}>Navy</button>
    </>
  );
}

const shown = (label: string) => screen.getByLabelText(label).textContent;
const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute("data-theme");
  fakeMedia();
});
afterEach(() => {
  leaveDesktop();
  removeMedia();
});

describe("theme provider", () => {
  it.each<{ name: string; desktop: boolean; store: StoreAnswer; local: string | null; expected: string }>([
    { name: "the store's answer wins over local storage", desktop: true, store: { value: "dark" }, local: "light", expected: "dark" },
    { name: "without a stored value local storage answers", desktop: true, store: "missing", local: "light", expected: "light" },
    { name: "an invalid stored value falls back to local storage", desktop: true, store: { value: "purple" }, local: "dark", expected: "dark" },
    { name: "a store that cannot be opened falls back to local storage", desktop: true, store: "load fails", local: "dark", expected: "dark" },
    { name: "a store that cannot be read falls back to local storage", desktop: true, store: "get fails", local: "light", expected: "light" },
    { name: "nothing stored anywhere means system", desktop: true, store: "missing", local: null, expected: "system" },
    { name: "an invalid local value means system", desktop: true, store: "missing", local: "Dark", expected: "system" },
    { name: "outside the desktop program only local storage counts", desktop: false, store: { value: "light" }, local: "dark", expected: "dark" },
    { name: "outside the desktop program the default is system", desktop: false, store: "missing", local: null, expected: "system" },
  ])("$name", async ({ desktop, store, local, expected }) => {
    if (local !== null) localStorage.setItem("tuvora-theme", local);
    const { fake } = desktopWithStore({ theme: store });
    if (!desktop) leaveDesktop();
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    await settle();
    expect(shown("theme")).toBe(expected);
    expect(root.getAttribute("data-theme")).toBe(expected === "system" ? null : expected);
    if (!desktop) expect(fake.calls).toEqual([]);
  });

  it("copies the store's answer into local storage for the next start's first frame", async () => {
    localStorage.setItem("tuvora-theme", "light");
    desktopWithStore({ theme: { value: "dark" } });
    render(<ThemeProvider />);
    await settle();
    expect(localStorage.getItem("tuvora-theme")).toBe("dark");
  });

  it("resolves system from the platform's scheme and follows it live", async () => {
    const media = fakeMedia(["(prefers-color-scheme: dark)"]);
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    await settle();
    expect(shown("theme")).toBe("system");
    expect(shown("resolved")).toBe("dark");
    expect(root.hasAttribute("data-theme")).toBe(false);
    await settle();
    media.set("(prefers-color-scheme: dark)", false);
    await settle();
    expect(shown("resolved")).toBe("light");
  });

  it("setTheme applies at once and writes local storage and the store file", async () => {
    const { fake, data } = desktopWithStore();
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    expect(root.getAttribute("data-theme")).toBe("dark");
    expect(localStorage.getItem("tuvora-theme")).toBe("dark");
    await settle();
    expect(data.get("theme")).toBe("dark");
    const cmds = fake.calls.map((c) => c.cmd);
    expect(cmds.lastIndexOf("plugin:store|save")).toBeGreaterThan(cmds.lastIndexOf("plugin:store|set"));

    fireEvent.click(screen.getByRole("button", { name: "System" }));
    expect(root.hasAttribute("data-theme")).toBe(false);
    await settle();
    expect(data.get("theme")).toBe("system");
  });

  it("a choice made while the store is still answering is kept", async () => {
    const { fake } = desktopWithStore();
    let answer: (v: unknown) => void = () => {};
    fake.on("plugin:store|get", () => new Promise((r) => (answer = r)));
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    answer(["light", true]);
    await settle();
    expect(shown("theme")).toBe("dark");
  });

  it("a failed write is ignored", async () => {
    const { fake } = desktopWithStore();
    fake.on("plugin:store|save", () => {
      throw new Error("disk full");
    });
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    await settle();
    expect(shown("theme")).toBe("dark");
  });

  it("useTheme outside the provider fails with its message", () => {
    const quiet = console.error;
    console.error = () => {};
    try {
      expect(() => render(<ThemeProbe />)).toThrow("useTheme must be used inside ThemeProvider");
    } finally {
      console.error = quiet;
    }
  });
});

describe("atmosphere provider", () => {
  it.each<{ name: string; store: StoreAnswer; local: string | null; expected: string }>([
    { name: "the store's answer wins", store: { value: "forest" }, local: "dusk", expected: "forest" },
    { name: "local storage answers without a stored value", store: "missing", local: "dusk", expected: "dusk" },
    { name: "off is a valid choice", store: { value: "off" }, local: null, expected: "off" },
    { name: "nothing valid means crimson", store: { value: "teal" }, local: "pink", expected: "crimson" },
  ])("$name", async ({ store, local, expected }) => {
    if (local !== null) localStorage.setItem("tuvora-atmosphere", local);
    desktopWithStore({ atmosphere: store });
    render(
      <AtmosphereProvider>
        <AtmosphereProbe />
      </AtmosphereProvider>,
    );
    await settle();
    expect(shown("atmosphere")).toBe(expected);
    expect(root.hasAttribute("data-theme")).toBe(false);
  });

  it("setAtmosphere stores the choice in both places", async () => {
    const { data } = desktopWithStore();
    render(
      <AtmosphereProvider>
        <AtmosphereProbe />
      </AtmosphereProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Navy" }));
    expect(shown("atmosphere")).toBe("navy");
    await settle();
    expect(localStorage.getItem("tuvora-atmosphere")).toBe("navy");
    expect(data.get("atmosphere")).toBe("navy");
  });

  it("outside the provider the local choice shows and cannot be changed", async () => {
    localStorage.setItem("tuvora-atmosphere", "dusk");
    render(<AtmosphereProbe />);
    expect(shown("atmosphere")).toBe("dusk");
    fireEvent.click(screen.getByRole("button", { name: "Navy" }));
    expect(shown("atmosphere")).toBe("dusk");
    expect(localStorage.getItem("tuvora-atmosphere")).toBe("dusk");
  });
});

describe("theme store file", () => {
  it("is opened once for every reader, and a failed open is tried again", async () => {
    const { fake } = desktopWithStore({ theme: { value: "dark" } });
    let fail = true;
    fake.on("plugin:store|load", () => {
      if (fail) throw new Error("busy");
      return 9;
    });
    await expect(readThemeStore("theme")).rejects.toThrow("busy");
    fail = false;
    expect(await readThemeStore("theme")).toBe("dark");
    expect(await readThemeStore("atmosphere")).toBeUndefined();
    const loads = fake.calls.filter((c) => c.cmd === "plugin:store|load");
    expect(loads).toHaveLength(2);
    expect(loads[1].args).toEqual({ path: "theme.json", options: { autoSave: false } });
  });
});
