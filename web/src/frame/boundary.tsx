import { Component, type ComponentType, type ErrorInfo, type ReactNode } from "react";
import type { CrashNoticeProps } from "./crashNotice";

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
// retry that mounts the children afresh; a second offers to reload the window. What it shows
// then is given by its owner, so a window that has not loaded the notice's code yet (Wemi's) can
// load it only once something has failed.
export class Boundary extends Component<ErrorBoundaryProps & { notice: ComponentType<CrashNoticeProps> }, State> {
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
    const { label, className, children, notice: Notice } = this.props;
    const { failed, error, attempts } = this.state;
    if (!failed) return <ChildKey key={attempts}>{children}</ChildKey>;
    return <Notice label={label} className={className} error={error} first={attempts === 0} onRetry={this.retry} onReload={this.reload} />;
  }
}

function ChildKey({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
