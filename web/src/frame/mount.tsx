import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { OrbView, PopoverView } from "../companion";
import { PointSurface } from "../point";
import { ErrorBoundary } from "./ErrorBoundary";
import { ReadyMark } from "./ready";
import { ThemeProvider } from "./theme/ThemeProvider";
import type { Surface } from "./surface";
import { TooltipProvider } from "./ui/tooltip";

// Mounts a companion window's page. These windows get only the theme, the error boundary and the
// shared styles: no router, no atmosphere and none of the main window's data.
export function mount(surface: Surface): void {
  const root = document.getElementById("root");
  if (!root) return;
  document.documentElement.classList.add("wemi-window");
  document.body.classList.add("wemi-window");
  const view = surface === "orb" ? <OrbView /> : surface === "point" ? <PointSurface /> : <PopoverView />;
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider>
        <ReadyMark />
        <TooltipProvider>
          <ErrorBoundary label="Wemi" className="m-3">
            {view}
          </ErrorBoundary>
        </TooltipProvider>
      </ThemeProvider>
    </StrictMode>,
  );
}
