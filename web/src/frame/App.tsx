import { FrameDataProvider } from "./data";
import { ErrorBoundary } from "./ErrorBoundary";
import { RootSlots } from "./layout";
import { ReadyMark } from "./ready";
import { AtmosphereProvider, LaunchOverlay, ThemeProvider } from "./theme";
import { AppRouter } from "./routes";
import { SetupAutoOpen } from "./setup";
import { TooltipProvider } from "./ui";
import "./app.css";

// The main window's root. The data providers, the router and the screens take their places inside
// the outermost boundary as the features arrive.
export default function App() {
  return (
    <ThemeProvider>
      <AtmosphereProvider>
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
        <LaunchOverlay />
      </AtmosphereProvider>
    </ThemeProvider>
  );
}
