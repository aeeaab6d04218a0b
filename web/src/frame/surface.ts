// Which page a window shows. Every window loads the same index.html; the companion windows add
// `?surface=orb|popover|point` and everything else is the main application.

export type Surface = "orb" | "popover" | "point";

const SURFACES: readonly Surface[] = ["orb", "popover", "point"];

// Reads the surface from a query string such as location.search. Only the exact lower-case names
// count: "Popover", an empty value or an unknown name all mean the main application (null).
export function pickSurface(search: string): Surface | null {
  const value = new URLSearchParams(search).get("surface");
  return SURFACES.find((s) => s === value) ?? null;
}
