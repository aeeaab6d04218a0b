import { ErrorBoundary } from "./ErrorBoundary";
import { ReadyMark } from "./ready";
import { TooltipProvider } from "./ui/tooltip";
import "./app.css";

// The main window's root. The data providers, the router and the screens take their places inside
// the outermost boundary as the features arrive.
export default function App() {
  return (
    <>
      <ReadyMark />
      <TooltipProvider>
        <ErrorBoundary label="Tuvora" className="m-8">
          <main className="app-root" data-app-root="">
            <h1 className="type-title">Tuvora</h1>
            <p className="type-body">Your study workspace is getting ready.</p>
          </main>
        </ErrorBoundary>
      </TooltipProvider>
    </>
  );
}
