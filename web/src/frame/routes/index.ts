// Routes and navigation: the feature registry, the path builders, redirects, page width and tint,
// and the router of the main window.
export { routes, routePaths, withQuery, validWeek, SETTINGS_SECTIONS, SETTINGS_SECTION_LABELS, isSettingsSection, type SettingsSection, type QueryValue } from "./paths";
export { redirectFor, notFoundTarget, redirectStoredPath, splitPath } from "./redirects";
export { pageWidth, pageTint, type PageWidth, type PageTint, type TintName } from "./pages";
export {
  registerFeature,
  unregisterFeature,
  registeredFeatures,
  feature,
  guardRegistry,
  FeatureRegistryProvider,
  useFeatures,
  KNOWN_FEATURES,
  type FeatureModule,
  type FeatureEntry,
  type FeatureRoute,
  type FeatureGroup,
  type GlanceTile,
} from "./registry";
export { AppRouter, FeatureRoutes, RegisteredFeatures } from "./AppRouter";
export { FrameLayout } from "./FrameLayout";
