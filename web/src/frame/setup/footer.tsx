import { createContext, useContext, type ReactNode, type RefObject } from "react";
import { NeedAHand } from "../help";
import { Button } from "../ui";
import type { SetupStep } from "./model";

// The current step's primary button, which Return presses.
export const PrimaryContext = createContext<RefObject<HTMLButtonElement | null> | null>(null);

export interface FooterAction {
  label: string;
  onClick: () => void;
  disabled?: boolean;
}

// The footer every step ends with: "Back", a secondary action, the primary button, a note under
// them and the help link for this step.
export function StepFooter({ step, onBack, secondary, primary, note }: { step: SetupStep; onBack?: () => void; secondary?: FooterAction | null; primary?: FooterAction | null; note?: ReactNode }) {
  const primaryRef = useContext(PrimaryContext);
  return (
    <footer className="setup-footer">
      <div className="setup-footer-buttons">
        {onBack && (
          <Button variant="ghost" onClick={onBack}>
            Back
          </Button>
        )}
        <span className="setup-footer-gap" />
        {secondary && (
          <Button variant="outline" onClick={secondary.onClick} disabled={secondary.disabled}>
            {secondary.label}
          </Button>
        )}
        {primary && (
          <Button ref={primaryRef} variant="primary" onClick={primary.onClick} disabled={primary.disabled} data-setup-primary="">
            {primary.label}
          </Button>
        )}
      </div>
      {note && <p className="type-small setup-note">{note}</p>}
      <div className="setup-help">
        <NeedAHand context={{ where: `wizard:${step}` }} />
      </div>
    </footer>
  );
}

