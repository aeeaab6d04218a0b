// The interface's look outside any one screen: the theme, the atmosphere (bands and the Wemi
// page's aura) and the launch overlay.
export {
  THEMES,
  ATMOSPHERES,
  BAND_TINTS,
  THEME_LABELS,
  ATMOSPHERE_LABELS,
  DEFAULT_THEME,
  DEFAULT_ATMOSPHERE,
  THEME_LOCAL_KEY,
  ATMOSPHERE_LOCAL_KEY,
  isTheme,
  isAtmosphere,
  isBandHue,
  resolveTheme,
  applyTheme,
  type Theme,
  type ResolvedTheme,
  type Atmosphere,
  type AtmosphereHue,
  type BandHue,
  type BandTint,
} from "./values";
export { ThemeProvider, useTheme, useSystemDark, type ThemeValue } from "./ThemeProvider";
export { AtmosphereProvider, useAtmosphere, type AtmosphereValue } from "./AtmosphereProvider";
export { AtmosphereBand, type AtmosphereBandProps } from "./AtmosphereBand";
export { Aura, type AuraProps, type AuraMode } from "./aura";
export { LaunchOverlay, type LaunchPhase } from "./LaunchOverlay";
export { parseColour, auraColours, groundIsDark, type Rgb } from "./colour";
export { forgetThemeStore } from "./themeStore";
