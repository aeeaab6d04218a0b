// The companion windows' pages. The orb and the popover are filled in by the companion feature;
// until then each shows a quiet placeholder so the window has something to mount.
export { OrbSurface, PopoverSurface } from "./surfaces";
