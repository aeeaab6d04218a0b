import { Tooltip as T } from "radix-ui";
import { createContext, useContext, type ReactElement, type ReactNode } from "react";

export const TOOLTIP_DELAY = 700;
export const TOOLTIP_COMPOSER_DELAY = 300;
const SKIP_DELAY = 300;

const Provided = createContext(false);

// One provider per window: it holds the shared timer that lets the next tooltip open at once
// within 300 ms of another closing, and keeps only one open.
export function TooltipProvider({ children }: { children: ReactNode }) {
  return (
    <T.Provider delayDuration={TOOLTIP_DELAY} skipDelayDuration={SKIP_DELAY}>
      <Provided.Provider value={true}>{children}</Provided.Provider>
    </T.Provider>
  );
}

export interface TooltipProps {
  content: ReactNode;
  children: ReactElement;
  delay?: number;
  side?: "top" | "right" | "bottom" | "left";
}

export function Tooltip({ content, children, delay, side = "top" }: TooltipProps) {
  const tip = (
    <T.Root delayDuration={delay}>
      <T.Trigger asChild>{children}</T.Trigger>
      <T.Portal>
        <T.Content side={side} sideOffset={6} collisionPadding={8} className="tooltip">
          {content}
        </T.Content>
      </T.Portal>
    </T.Root>
  );
  // A tooltip outside any provider (a test, a stray portal) still works, with its own timer.
  return useContext(Provided) ? tip : <TooltipProvider>{tip}</TooltipProvider>;
}
