import { AnimatePresence } from "motion/react";
import "./tutorial.css";
import { X } from "lucide-react";
import { Dialog as D } from "radix-ui";
import { useState, type ComponentType } from "react";
import { Material } from "../motion";
import { IconButton, ScrimLayer } from "../ui";
import { closeTutorial, useTutorialSheet } from "./store";
import { SHEET_OFFLINE, TUTORIAL_LENGTH, TUTORIAL_TITLE, TutorialPlayer } from "./TutorialPlayer";

export interface HostedAccessCardProps {
  lead?: string;
  hideOwnKey?: boolean;
}

// The hosted-allowance request card that follows the video; the AI feature provides it.
let HostedAccess: ComponentType<HostedAccessCardProps> | null = null;

export function installHostedAccessCard(card: ComponentType<HostedAccessCardProps> | null): void {
  HostedAccess = card;
}

// The installed card, for the other places that show it after the video (the setup's first step).
export function hostedAccessCard(): ComponentType<HostedAccessCardProps> | null {
  return HostedAccess;
}

export const HOSTED_ACCESS_LEAD = "Wemi answers once Keddo turns your access on, usually within a day. You'll get an email when it's on.";
const LEAD = HOSTED_ACCESS_LEAD;

function SheetBody() {
  const [ended, setEnded] = useState(false);
  return (
    <div className="tutorial-sheet-body">
      <TutorialPlayer offline={SHEET_OFFLINE} onEnded={() => setEnded(true)} />
      {ended && HostedAccess && <HostedAccess lead={LEAD} hideOwnKey />}
    </div>
  );
}

// The tutorial in a sheet over the window, mounted once in the frame. Its content, and so its
// viewer of the video, exists only while it is open.
export function TutorialSheet() {
  const { open } = useTutorialSheet();
  return (
    <D.Root open={open} onOpenChange={(o) => !o && closeTutorial()}>
      <AnimatePresence>
        {open && (
          <D.Portal forceMount>
            <D.Overlay asChild forceMount>
              <ScrimLayer />
            </D.Overlay>
            <div className="dialog-frame tutorial-frame">
              <D.Content asChild forceMount aria-describedby={undefined}>
                <Material material="sheet" spring="panel" className="tutorial-sheet">
                  <header className="tutorial-sheet-header">
                    <div>
                      <D.Title className="type-section">{TUTORIAL_TITLE}</D.Title>
                      <p className="type-small">{TUTORIAL_LENGTH}</p>
                    </div>
                    <D.Close asChild>
                      <IconButton label="Close">
                        <X size={16} />
                      </IconButton>
                    </D.Close>
                  </header>
                  <SheetBody />
                </Material>
              </D.Content>
            </div>
          </D.Portal>
        )}
      </AnimatePresence>
    </D.Root>
  );
}
