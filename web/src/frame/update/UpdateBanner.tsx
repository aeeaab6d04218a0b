import { X } from "lucide-react";
import { useState, type ReactNode } from "react";
import { Button, IconButton, AlertNotice, NoteNotice } from "../ui";
import { platformWording } from "../platform";
import { locationReason, moveFailure, useInstallLocation } from "./location";
import { bannerState, canDownload } from "./model";
import { MoveToApplicationsButton } from "./MoveButton";
import { ReleaseNotes, UpdateProgress } from "./Progress";
import { useUpdater } from "./store";
import { failureWording } from "./wording";
import "./update.css";

function Dismiss({ onClick }: { onClick: () => void }) {
  return (
    <IconButton label="Dismiss" onClick={onClick}>
      <X aria-hidden="true" size={16} />
    </IconButton>
  );
}

function Actions({ children }: { children: ReactNode }) {
  return <div className="update-actions">{children}</div>;
}

// The notice above every page of the main window: the move into Applications when this copy cannot
// update itself, otherwise the update's own state while there is something to say.
export function UpdateBanner() {
  const { state, showBanner, check, download, restart, dismiss } = useUpdater();
  const location = useInstallLocation();
  const [moveDismissed, setMoveDismissed] = useState(false);
  const [moveError, setMoveError] = useState<string | null>(null);
  const version = state.release?.version ?? "";
  const locationFailure = state.phase === "failed" && state.failure === "location";

  const moveShown = (location !== null && !location.canSelfUpdate && !moveDismissed) || (locationFailure && showBanner);
  if (moveShown) {
    const installs = state.phase === "available" && version !== "" ? ` Tuvora ${version} installs once it's there.` : "";
    const text = moveError
      ? moveFailure(moveError)
      : `${locationReason(location?.kind ?? "elsewhere")} Your keys, notes and settings come with it.${installs}`;
    return (
      <NoteNotice
        title={platformWording("Move Tuvora to Applications")}
        body={text}
        action={
          <Actions>
            <MoveToApplicationsButton onError={setMoveError} />
            <Dismiss
              onClick={() => {
                setMoveDismissed(true);
                if (locationFailure) dismiss();
              }}
            />
          </Actions>
        }
      />
    );
  }
  if (!showBanner) return null;

  switch (bannerState(state)) {
    case "updated": {
      const updated = state.updated!;
      return (
        <NoteNotice
          title={`Tuvora updated to ${updated.version}`}
          body={
            updated.notes ? (
              <ReleaseNotes notes={updated.notes} clamp />
            ) : (
              "Your keys, your notes and your folder are where you left them."
            )
          }
          action={<Dismiss onClick={dismiss} />}
        />
      );
    }
    case "failed": {
      const wording = failureWording(state.failure, state.error);
      const Notice = wording.loud ? AlertNotice : NoteNotice;
      const retry =
        state.failure === "location" ? (
          <MoveToApplicationsButton onError={setMoveError} />
        ) : canDownload(state) ? (
          <Button variant="outline" size="sm" onClick={() => void download()}>
            Try again
          </Button>
        ) : (
          <Button variant="outline" size="sm" onClick={() => void check(true)}>
            Check again
          </Button>
        );
      return (
        <Notice
          title={wording.title}
          body={state.failure === "location" && moveError ? moveFailure(moveError) : wording.body}
          action={
            <Actions>
              {retry}
              <Dismiss onClick={dismiss} />
            </Actions>
          }
        />
      );
    }
    case "downloading":
      return (
        <NoteNotice
          title={`Downloading Tuvora ${version}`}
          body={<UpdateProgress state={state} />}
          action={<Dismiss onClick={dismiss} />}
        />
      );
    case "ready":
      return (
        <NoteNotice
          title={`Tuvora ${version} is installed`}
          body="Restart Tuvora to start using it. Your keys and your notes folder are untouched."
          action={
            <Actions>
              <Button variant="outline" size="sm" onClick={() => void restart()}>
                Restart to update
              </Button>
              <Dismiss onClick={dismiss} />
            </Actions>
          }
        />
      );
    case "available":
      return (
        <NoteNotice
          title={`Tuvora ${version} is available`}
          body={
            state.release?.notes ? (
              <ReleaseNotes notes={state.release.notes} clamp />
            ) : (
              `You are running ${state.release?.currentVersion ?? "an older version"}.`
            )
          }
          action={
            <Actions>
              <Button variant="outline" size="sm" onClick={() => void download()}>
                Download and install
              </Button>
              <Dismiss onClick={dismiss} />
            </Actions>
          }
        />
      );
  }
}
