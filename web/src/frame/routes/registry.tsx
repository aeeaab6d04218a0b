import { createContext, useContext, type ComponentType, type ReactNode } from "react";
import { ErrorBoundary, Guarded } from "../ErrorBoundary";
import { useApp, courseServices } from "../data";
import { routes } from "./paths";

// The feature registry: one record per screen of the main window. The router, the page tabs, the
// Find palette and the Today dashboard are all built from it. A screen registers itself when its
// module loads, so the registry lists exactly the screens this build carries.

export type FeatureGroup = "plan" | "study" | "account";

export interface FeatureRoute {
  path: string;
  element: ReactNode;
}

export interface GlanceTile {
  order: number;
  label: string;
  value: ReactNode;
  sub: string;
  to: string;
}

export interface FeatureModule {
  id: string;
  label: string;
  // An icon by its icon-set name.
  icon?: string | null;
  group: FeatureGroup;
  order: number;
  hidden?: boolean;
  // Its routes render outside the frame.
  fullscreen?: boolean;
  path: string;
  routes: FeatureRoute[];
  // Extra path prefixes that belong to the feature.
  activeFor?: string[];
  useBadge?: () => number | null;
  useGlance?: () => GlanceTile[];
  useTodos?: () => unknown[];
  TodayHero?: ComponentType;
  todayCard?: { order: number; Component: ComponentType };
}

// The name other parts of the interface know the record by.
export type FeatureEntry = FeatureModule;

function useDeadlinesBadge(): number | null {
  const { assessments, today } = useApp();
  const n = courseServices().dueSoon(assessments, today).length;
  return n > 0 ? n : null;
}

function useDeadlinesGlance(): GlanceTile[] {
  const { assessments, today } = useApp();
  const soon = courseServices().dueSoon(assessments, today);
  return [{ order: 1, label: "Due this week", value: soon.length, sub: soon[0] ? `Next: ${soon[0].name}` : "Nothing due", to: routes.deadlines() }];
}

function useBrainGlance(): GlanceTile[] {
  const { live } = useApp();
  return live.vault ? [{ order: 3, label: "Notes", value: live.vault.notes, sub: live.vault.name, to: routes.brain() }] : [];
}

type Known = Omit<FeatureModule, "routes">;

// Every screen the main window knows, in registry order, without its routes: a screen's own module
// adds the routes (and any hooks of its own) when it registers.
export const KNOWN_FEATURES: readonly Known[] = [
  { id: "today", label: "Today", group: "plan", order: 1, path: "/today", icon: "house" },
  { id: "calendar", label: "Calendar", group: "plan", order: 2, path: "/calendar", icon: "calendar-days" },
  { id: "planner", label: "Planner", group: "plan", order: 2.5, path: "/planner", icon: "list-checks" },
  {
    id: "deadlines",
    label: "Deadlines",
    group: "plan",
    order: 3,
    path: "/deadlines",
    icon: "list-checks",
    useBadge: useDeadlinesBadge,
    useGlance: useDeadlinesGlance,
  },
  { id: "study", label: "Study", group: "study", order: 1, path: "/study", icon: "graduation-cap" },
  { id: "units", label: "Units", group: "plan", order: 4, path: "/units", icon: "book-open" },
  { id: "revise", label: "Revise", group: "plan", order: 5, path: "/revise", icon: "layers" },
  { id: "brain", label: "Brain", group: "study", order: 2, path: "/brain", icon: "brain", useGlance: useBrainGlance },
  { id: "wemi", label: "Wemi", group: "study", order: 3, hidden: true, path: "/wemi", icon: null },
  {
    id: "settings",
    label: "Settings",
    group: "account",
    order: 2,
    hidden: true,
    activeFor: ["/settings"],
    path: "/settings/connections",
    icon: "settings",
  },
  { id: "marks", label: "Marks", group: "plan", order: 4, hidden: true, path: "/marks", icon: "chart-column" },
  { id: "privacy", label: "Privacy and data", group: "account", order: 1, hidden: true, path: "/privacy", icon: "shield-check" },
  { id: "wizard", label: "Setup", group: "account", order: 98, hidden: true, fullscreen: true, path: "/wizard", icon: null },
  { id: "signin", label: "Sign in", group: "account", order: 99, hidden: true, fullscreen: true, path: "/signin", icon: null },
];

// A known screen's record with its routes and anything the screen adds or changes.
export function feature(id: string, featureRoutes: FeatureRoute[], extra: Partial<FeatureModule> = {}): FeatureModule {
  const known = KNOWN_FEATURES.find((f) => f.id === id);
  if (!known) throw new Error(`No feature is known as ${id}`);
  return { ...known, routes: featureRoutes, ...extra };
}

const registered = new Map<string, FeatureModule>();

// Adds a screen, or replaces the one registered under the same id.
export function registerFeature(entry: FeatureModule): void {
  registered.set(entry.id, entry);
}

export function unregisterFeature(id: string): void {
  registered.delete(id);
}

const rank = (id: string) => {
  const i = KNOWN_FEATURES.findIndex((f) => f.id === id);
  return i < 0 ? KNOWN_FEATURES.length : i;
};

// The registered screens: the known ones in registry order, then the others in the order they came.
export function registeredFeatures(): FeatureModule[] {
  return [...registered.values()].map((f, i) => ({ f, i })).sort((a, b) => rank(a.f.id) - rank(b.f.id) || a.i - b.i).map(({ f }) => f);
}

// Each screen is isolated: a page that throws shows its error in place of itself and leaves the
// frame, the other tabs and the rest of the registry working.
export function guardRegistry(features: readonly FeatureModule[]): FeatureModule[] {
  return features.map((f) => ({
    ...f,
    routes: f.routes.map((r) => ({
      path: r.path,
      element: (
        <ErrorBoundary key={`page:${f.id}:${r.path}`} label={f.label}>
          {r.element}
        </ErrorBoundary>
      ),
    })),
    TodayHero: f.TodayHero ? Guarded(f.TodayHero, f.label) : undefined,
    todayCard: f.todayCard ? { order: f.todayCard.order, Component: Guarded(f.todayCard.Component, f.label) } : undefined,
  }));
}

const RegistryContext = createContext<readonly FeatureModule[]>([]);

export function FeatureRegistryProvider({ features, children }: { features: readonly FeatureModule[]; children?: ReactNode }) {
  return <RegistryContext.Provider value={features}>{children}</RegistryContext.Provider>;
}

export function useFeatures(): readonly FeatureModule[] {
  return useContext(RegistryContext);
}
