import { StrictMode, type ReactElement } from "react";
import { createRoot } from "react-dom/client";
import { ErrorBoundary } from "./ErrorBoundary";
import { ReadyMark } from "./ready";
import { ThemeProvider } from "./theme/ThemeProvider";
import type { Surface } from "./surface";
import { TooltipProvider } from "./ui/tooltip";

// The window's own view, and only its code: the orb's page never loads the popover's chat, plans and
// recordings, nor the point-and-ask card's.
async function surfaceView(surface: Surface): Promise<ReactElement> {
  switch (surface) {
    case "orb": {
      const { OrbView } = await import("../companion/OrbView");
      return <OrbView />;
    }
    case "point": {
      const { PointSurface } = await import("../point/surface");
      return <PointSurface />;
    }
    case "popover": {
      const { PopoverView } = await import("../companion/PopoverView");
      return <PopoverView />;
    }
  }
}

// Mounts a companion window's page. These windows get only the theme, the error boundary and the
// shared styles: no router, no atmosphere and none of the main window's data.
export async function mount(surface: Surface): Promise<void> {
  const root = document.getElementById("root");
  if (!root) return;
  document.documentElement.classList.add("wemi-window");
  document.body.classList.add("wemi-window");
  const view = await surfaceView(surface);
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
