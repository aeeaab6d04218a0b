// The companion: Wemi's face, the bridge between the main window and the companion windows, and the
// orb and popover windows' pages.
export { WemiAvatar, WemiGlyph, pointerPull, type AvatarHue, type WemiAvatarProps } from "./WemiAvatar";
export { CompanionFace } from "./CompanionFace";
export { OrbView } from "./OrbView";
export { PopoverView } from "./PopoverView";
export * from "./bridge";
export { CompanionBridge, nextUpOf, chatOf, HOME_OFFER_ID } from "./CompanionBridge";
export { installCompanion } from "./install";
export { buildNotchContent, type NotchContent } from "./notchContent";
