import { AppShell } from "./AppShell";
import { FrameDataProvider } from "./data";
import { ErrorBoundary } from "./ErrorBoundary";
import { RootSlots } from "./layout";
import { ReadyMark } from "./ready";
import { AppRouter } from "./routes";
import { SetupAutoOpen } from "./setup";
import { TooltipProvider } from "./ui";
import "./app.css";

// The main window's screens: the data providers, the router and the screens inside the outermost
// boundary. The page's entry mounts them into the shell once every feature has installed itself.
export function AppScreens() {
  return (
    <>
      <ReadyMark />
      <TooltipProvider>
        <ErrorBoundary label="Tuvora" className="m-8">
          <FrameDataProvider>
            <RootSlots>
              <AppRouter />
              <SetupAutoOpen />
            </RootSlots>
          </FrameDataProvider>
        </ErrorBoundary>
      </TooltipProvider>
    </>
  );
}

// The main window's root: the shell with its screens.
export default function App() {
  return (
    <AppShell>
      <AppScreens />
    </AppShell>
  );
}
