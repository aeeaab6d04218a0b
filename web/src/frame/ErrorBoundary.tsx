import { Component, type ComponentType, type ErrorInfo, type ReactNode } from "react";
import { Button, cx, AlertNotice } from "./ui";
import { HelpFooter } from "./help";

const REASON_LIMIT = 200;

// The one-line reason shown for a render failure: white space collapsed, at most 200 characters.
export function errorReason(error: unknown): string {
  const raw = error instanceof Error ? error.message : error === null || error === undefined ? "" : String(error);
  const text = raw.replace(/\s+/g, " ").trim();
  if (text === "") return "No reason was reported.";
  if (text.length <= REASON_LIMIT) return text;
  return text.slice(0, REASON_LIMIT - 1).trimEnd() + "…";
}

// The label as a short identifier for the help form ("Study planner" → "study-planner").
export function crashSlug(label: string): string {
  const slug = label
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 60);
  return slug === "" ? "app" : slug;
}

export interface ErrorBoundaryProps {
  label: string;
  className?: string;
  children?: ReactNode;
  // Reloads the whole window; replaceable so that tests can watch it.
  reload?: () => void;
}

interface State {
  failed: boolean;
  error: unknown;
  attempts: number;
}

// Keeps a failure in one part of a window from blanking the rest. The first failure offers a
// retry that mounts the children afresh; a second offers to reload the window.
export class ErrorBoundary extends Component<ErrorBoundaryProps, State> {
  state: State = { failed: false, error: null, attempts: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`[Tuvora] ${this.props.label} threw during render`, error ?? "", info.componentStack);
  }

  private retry = () => this.setState((s) => ({ failed: false, error: null, attempts: s.attempts + 1 }));

  private reload = () => (this.props.reload ?? (() => window.location.reload()))();

  render() {
    const { label, className, children } = this.props;
    const { failed, error, attempts } = this.state;
    if (!failed) return <ChildKey key={attempts}>{children}</ChildKey>;
    const reason = errorReason(error);
    const first = attempts === 0;
    return (
      <div className={cx("error-boundary", className)} data-where={`crash:${crashSlug(label)}`}>
        <AlertNotice
          title={`${label} could not be shown`}
          body={first ? `${reason} The rest of the app is still working.` : `${reason} It failed again after a retry, so reload the app.`}
          action={
            <Button variant="outline" size="sm" onClick={first ? this.retry : this.reload}>
              {first ? "Try again" : "Reload"}
            </Button>
          }
        />
        <HelpFooter where={`crash:${crashSlug(label)}`} message={reason} />
      </div>
    );
  }
}

function ChildKey({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

// Wraps a component in its own boundary.
export function Guarded<P extends object>(Inner: ComponentType<P>, label: string): ComponentType<P> {
  const Wrapped = (props: P) => (
    <ErrorBoundary label={label}>
      <Inner {...props} />
    </ErrorBoundary>
  );
  Wrapped.displayName = `Guarded(${Inner.displayName || Inner.name || label})`;
  return Wrapped;
}
