import { useMemo, type ReactNode } from "react";
import { HashRouter, Navigate, Route, Routes, useLocation } from "react-router";
import { useApp, courseServices } from "../data";
import { FrameLayout } from "./FrameLayout";
import { notFoundTarget, redirectFor, splitPath } from "./redirects";
import { FeatureRegistryProvider, guardRegistry, registeredFeatures, useFeatures, type FeatureModule } from "./registry";
import "./today";
import "./settings";
import "./wizard";

function useClassOnNow() {
  const { timetable } = useApp();
  return courseServices().currentClass(timetable?.events ?? [], new Date());
}

// The catch-all inside the frame: an address that no screen answers is replaced (no history
// entry) by Today.
function NotFound() {
  const { pathname, search } = useLocation();
  const target = notFoundTarget(pathname + search, useClassOnNow());
  // A target that is itself unanswered must not bounce back here for ever.
  if (splitPath(target).path === splitPath(pathname).path) return null;
  return <Navigate replace to={target} />;
}

const routeList = (features: readonly FeatureModule[]) =>
  features.flatMap((f) => f.routes.map((r) => <Route key={`${f.id}:${r.path}`} path={r.path} element={r.element} />));

// The routes of the registered screens: full-screen ones on their own, every other one inside the
// frame, and the catch-all last. An old address is replaced by its redirect before any route
// matches it, since some old addresses ("/study?tab=…", "/settings/<gone>") look like live ones.
// The redirect happens inside the frame, so that the frame (and its page tabs) stays as it is.
export function FeatureRoutes() {
  const features = useFeatures();
  const { pathname, search } = useLocation();
  const redirect = redirectFor(pathname + search, useClassOnNow());
  return (
    <Routes>
      {redirect === null && routeList(features.filter((f) => f.fullscreen))}
      <Route element={<FrameLayout />}>
        {redirect === null ? routeList(features.filter((f) => !f.fullscreen)) : null}
        <Route path="*" element={redirect === null ? <NotFound /> : <Navigate replace to={redirect} />} />
      </Route>
    </Routes>
  );
}

// The registry, guarded, for everything below it.
export function RegisteredFeatures({ children }: { children?: ReactNode }) {
  const features = useMemo(() => guardRegistry(registeredFeatures()), []);
  return <FeatureRegistryProvider features={features}>{children}</FeatureRegistryProvider>;
}

// The main window's screens under hash routing: the path follows "#" in the page's address.
// The root element is there from the first render, before any redirect has settled.
export function AppRouter() {
  return (
    <div className="app-screens" data-app-root="">
      <RegisteredFeatures>
        <HashRouter>
          <FeatureRoutes />
        </HashRouter>
      </RegisteredFeatures>
    </div>
  );
}
