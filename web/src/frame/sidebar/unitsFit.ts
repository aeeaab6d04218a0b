// How much of the student's unit list fits the sidebar's remaining height. Rows come first; an open
// sidebar that cannot hold every row switches to a strip of small badges; whatever still does not
// fit is folded into one "+N" entry that leads to the units page.

export const UNITS_LAYOUT = {
  heading: 33,
  bareHeading: 9,
  railHeading: 15,
  row: 32,
  rowGap: 2,
  spacer: 12,
  badge: 28,
  badgeGap: 4,
  stripPad: 4,
  unknownWidth: 196,
} as const;

export type UnitsHeading = "label" | "bare" | "rail" | "none";

export type UnitsFit =
  | { mode: "empty" }
  | { mode: "none" }
  | { mode: "rows"; shown: number; more: number; heading: UnitsHeading; spacer: boolean }
  | { mode: "badges"; shown: number; more: number; heading: UnitsHeading; perRow: number };

export interface FitInput {
  count: number;
  // Pixels available below the section's top, or null when there is no limit.
  limit: number | null;
  open: boolean;
  // The section's width, or null when unknown.
  width: number | null;
}

const L = UNITS_LAYOUT;

export const rowsHeight = (n: number) => (n <= 0 ? 0 : L.row * n + L.rowGap * (n - 1));
export const stripHeight = (k: number) => L.stripPad + L.badge * k + L.badgeGap * (k - 1);
export const badgesPerRow = (width: number | null) => Math.max(1, Math.floor(((width === null ? L.unknownWidth : width - 8) + L.badgeGap) / (L.badge + L.badgeGap)));

export function fitUnits({ count, limit, open, width }: FitInput): UnitsFit {
  if (count === 0) return { mode: "empty" };
  if (limit === null) return { mode: "rows", shown: count, more: 0, heading: open ? "label" : "rail", spacer: true };
  const fits = (h: number) => h <= limit;

  if (!open) {
    if (fits(L.railHeading + rowsHeight(count) + L.spacer)) return { mode: "rows", shown: count, more: 0, heading: "rail", spacer: true };
    let n = count;
    while (n > 0 && !fits(L.railHeading + rowsHeight(n))) n--;
    if (n === 0) return { mode: "none" };
    return { mode: "rows", shown: n - 1, more: count - n + 1, heading: "rail", spacer: false };
  }

  if (fits(L.heading + rowsHeight(count) + L.spacer)) return { mode: "rows", shown: count, more: 0, heading: "label", spacer: true };
  const perRow = badgesPerRow(width);
  const k = Math.ceil(count / perRow);
  if (fits(L.heading + stripHeight(k))) return { mode: "badges", shown: count, more: 0, heading: "label", perRow };
  if (fits(L.bareHeading + stripHeight(k))) return { mode: "badges", shown: count, more: 0, heading: "bare", perRow };
  let fewer = k - 1;
  while (fewer > 0 && !fits(L.bareHeading + stripHeight(fewer))) fewer--;
  if (fewer === 0) return { mode: "none" };
  const shown = fewer * perRow - 1;
  return { mode: "badges", shown, more: count - shown, heading: "bare", perRow };
}
