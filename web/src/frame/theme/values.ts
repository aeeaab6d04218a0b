// The theme and atmosphere choices, their labels, where they are kept, and how a theme reaches the
// document. The stylesheet owns the palettes; the root's data-theme only picks one of them.
import { TONES, type Tone } from "../ui";

export const THEMES = ["light", "dark", "system"] as const;
export type Theme = (typeof THEMES)[number];
export type ResolvedTheme = "light" | "dark";

export const ATMOSPHERES = ["crimson", "navy", "forest", "dusk", "off"] as const;
export type Atmosphere = (typeof ATMOSPHERES)[number];
export type AtmosphereHue = Exclude<Atmosphere, "off">;

// What a band or the aura can be coloured with: an atmosphere hue or a unit's tone.
export type BandHue = AtmosphereHue | Tone;
export const BAND_TINTS = ["sand", "rose", "ember", "plum", "slate"] as const;
export type BandTint = (typeof BAND_TINTS)[number];

export const THEME_LABELS: Record<Theme, string> = { light: "Light", dark: "Dark", system: "System" };
export const ATMOSPHERE_LABELS: Record<Atmosphere, string> = {
  crimson: "Crimson",
  navy: "Navy",
  forest: "Forest",
  dusk: "Dusk",
  off: "Off",
};

export const DEFAULT_THEME: Theme = "system";
export const DEFAULT_ATMOSPHERE: Atmosphere = "crimson";

// Local storage answers at once at start; the store file is the durable copy.
export const THEME_LOCAL_KEY = "tuvora-theme";
export const ATMOSPHERE_LOCAL_KEY = "tuvora-atmosphere";
export const THEME_STORE_FILE = "theme.json";
export const THEME_STORE_KEY = "theme";
export const ATMOSPHERE_STORE_KEY = "atmosphere";

export const DARK_QUERY = "(prefers-color-scheme: dark)";

export const isTheme = (v: unknown): v is Theme => typeof v === "string" && (THEMES as readonly string[]).includes(v);
export const isAtmosphere = (v: unknown): v is Atmosphere =>
  typeof v === "string" && (ATMOSPHERES as readonly string[]).includes(v);
export const isBandHue = (v: unknown): v is BandHue =>
  typeof v === "string" && v !== "off" && ((ATMOSPHERES as readonly string[]).includes(v) || (TONES as readonly string[]).includes(v));

export function systemPrefersDark(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(theme: Theme, systemDark: boolean): ResolvedTheme {
  return theme === "system" ? (systemDark ? "dark" : "light") : theme;
}

// An explicit choice is written on the root; "system" leaves no attribute, so the stylesheet's media
// query decides.
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}
