import { StrictMode, Suspense, lazy, type ReactElement } from "react";
import { createRoot } from "react-dom/client";
import { Boundary } from "./boundary";
import type { CrashNoticeProps } from "./crashNotice";
import { ReadyMark } from "./ready";
import { ThemeProvider } from "./theme/ThemeProvider";
import type { Surface } from "./surface";

// The window's own view, and only its code: the orb's page never loads the popover's chat, plans and
// recordings, nor the point-and-ask card's. The popover is the one with tooltips, and it holds the
// window's one tooltip timer.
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
      const [{ PopoverView }, { TooltipProvider }] = await Promise.all([import("../companion/PopoverView"), import("./ui/tooltip")]);
      return (
        <TooltipProvider>
          <PopoverView />
        </TooltipProvider>
      );
    }
  }
}

// The crash notice's buttons carry the motion library, which the orb and the card otherwise never
// load: it comes only once something has failed.
const LoadedNotice = lazy(() => import("./crashNotice").then((m) => ({ default: m.CrashNotice })));

function CrashNoticeWhenLoaded(props: CrashNoticeProps) {
  return (
    <Suspense fallback={null}>
      <LoadedNotice {...props} />
    </Suspense>
  );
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
        <Boundary label="Wemi" className="m-3" notice={CrashNoticeWhenLoaded}>
          {view}
        </Boundary>
      </ThemeProvider>
    </StrictMode>,
  );
}
