import type { ComponentType } from "react";
import { Boundary, type ErrorBoundaryProps } from "./boundary";
import { CrashNotice } from "./crashNotice";

export { crashSlug, errorReason } from "./crashNotice";
export type { ErrorBoundaryProps } from "./boundary";

// The boundary of the main window's parts, with the notice drawn at once.
export function ErrorBoundary(props: ErrorBoundaryProps) {
  return <Boundary {...props} notice={CrashNotice} />;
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
