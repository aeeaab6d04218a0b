// How the companion's settings read: every value is a string in the settings file, and anything
// unknown reads as the key's default.

export const HOMES = ["notch", "orb", "menubar"] as const;
export const NO_NOTCH_LOOKS = ["nothing", "pill", "orb"] as const;
export const ACCENTS = ["navy", "teal", "moss", "violet"] as const;
export const LOOKS = ["ring", "braid", "shift"] as const;

export type Home = (typeof HOMES)[number] | "auto";
export type NoNotchLook = (typeof NO_NOTCH_LOOKS)[number];
export type Accent = (typeof ACCENTS)[number];
export type Look = (typeof LOOKS)[number];

const oneOf = <T extends string>(list: readonly T[], value: unknown, fallback: T): T =>
  typeof value === "string" && (list as readonly string[]).includes(value) ? (value as T) : fallback;

export const readHome = (v: unknown): Home => oneOf<Home>(HOMES, v, "auto");
export const readPeek = (v: unknown): "hover" | "click" => (v === "click" ? "click" : "hover");
export const readSneak = (v: unknown): boolean => v === undefined || v === null || v === "" || v === "on";
export const readNoNotch = (v: unknown): NoNotchLook => oneOf(NO_NOTCH_LOOKS, v, "nothing");
export const readAccent = (v: unknown): Accent => oneOf(ACCENTS, v, "navy");
export const readLook = (v: unknown): Look => oneOf(LOOKS, v, "ring");
export const readNotify = (v: unknown): boolean => v === "on";
