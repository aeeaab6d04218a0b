// Wemi's colour on a companion page: the chosen accent replaces the theme's action colours on the
// page's root, worked out for the light or the dark theme the page shows. Navy is the theme's own
// colour, so it sets nothing and takes away whatever another accent set.
import { useEffect, useState } from "react";
import { readAccent, type Accent } from "./appearance";
import { askNextUp, INITIAL_APPEARANCE, onAppearance } from "./bridge";

export type Shade = "light" | "dark";

export const ACCENT_COLOURS: Readonly<Record<Accent, { light: string; dark: string }>> = {
  navy: { light: "#183864", dark: "#3969C0" },
  teal: { light: "#0F5D55", dark: "#23766B" },
  moss: { light: "#2C5A1E", dark: "#447531" },
  violet: { light: "#553094", dark: "#7559B3" },
};

const DARK_SURFACE = "#262626";

export const ACCENT_VARIABLES = ["--action", "--action-hover", "--action-pressed", "--action-tint", "--action-tint-solid", "--action-text", "--action-edge", "--focus-ring"] as const;
export type AccentVariable = (typeof ACCENT_VARIABLES)[number];

function channels(hex: string): [number, number, number] {
  const n = Number.parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

// Each channel moved from a towards b by t, rounded and kept within 0..255, as "#RRGGBB".
export function mix(a: string, b: string, t: number): string {
  const from = channels(a);
  const to = channels(b);
  return (
    "#" +
    from
      .map((c, i) => Math.min(255, Math.max(0, Math.round(c + (to[i]! - c) * t))))
      .map((c) => c.toString(16).toUpperCase().padStart(2, "0"))
      .join("")
  );
}

// The value of each of the eight variables for an accent in a shade; null means "not set".
export function accentVariables(accent: unknown, shade: Shade): Record<AccentVariable, string | null> {
  const chosen = readAccent(accent);
  const none = Object.fromEntries(ACCENT_VARIABLES.map((v) => [v, null])) as Record<AccentVariable, string | null>;
  if (chosen === "navy") return none;
  const c = ACCENT_COLOURS[chosen][shade];
  if (shade === "light") {
    const tint = mix(c, "#FFFFFF", 0.86);
    return {
      "--action": c,
      "--action-hover": mix(c, "#000000", 0.27),
      "--action-pressed": mix(c, "#000000", 0.36),
      "--action-tint": tint,
      "--action-tint-solid": tint,
      "--action-text": c,
      "--action-edge": "transparent",
      "--focus-ring": c,
    };
  }
  const tint = mix(c, DARK_SURFACE, 0.7);
  const ink = mix(c, "#FFFFFF", 0.45);
  return {
    "--action": c,
    "--action-hover": mix(c, "#FFFFFF", 0.08),
    "--action-pressed": mix(c, "#000000", 0.18),
    "--action-tint": tint,
    "--action-tint-solid": tint,
    "--action-text": ink,
    "--action-edge": ink,
    "--focus-ring": ink,
  };
}

export function applyAccent(root: HTMLElement, accent: unknown, shade: Shade): void {
  for (const [name, value] of Object.entries(accentVariables(accent, shade))) {
    if (value === null) root.style.removeProperty(name);
    else root.style.setProperty(name, value);
  }
}

const DARK_QUERY = "(prefers-color-scheme: dark)";

// The shade the page shows: the theme written on the root, else the system's scheme.
export function pageShade(root: HTMLElement = document.documentElement): Shade {
  const theme = root.getAttribute("data-theme");
  if (theme === "dark" || theme === "light") return theme;
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches ? "dark" : "light";
}

// Keeps the accent on the page's root for the shade it shows, following theme changes (a choice in
// Settings, the system's scheme, the dark surface while docked).
export function useAccent(accent: string): void {
  useEffect(() => {
    const root = document.documentElement;
    const apply = () => applyAccent(root, accent, pageShade(root));
    apply();
    const watch = new MutationObserver(apply);
    watch.observe(root, { attributes: true, attributeFilter: ["data-theme"] });
    const media = typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
    media?.addEventListener?.("change", apply);
    return () => {
      watch.disconnect();
      media?.removeEventListener?.("change", apply);
    };
  }, [accent]);
}

// For a companion page that shows nothing else "main" publishes (the orb): follows the appearance
// from its first snapshot on and keeps the accent on the page's root.
export function useAppearanceAccent(): string {
  const [accent, setAccent] = useState(INITIAL_APPEARANCE.accent);
  useEffect(() => {
    const stop = onAppearance((a) => {
      if (a && typeof a === "object") setAccent(String(a.accent));
    });
    askNextUp();
    return stop;
  }, []);
  useAccent(accent);
  return accent;
}
