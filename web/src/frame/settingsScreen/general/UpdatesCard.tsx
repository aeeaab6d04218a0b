import { useEffect, useState } from "react";
import { isDesktopShell, platformWording } from "../../platform";
import {
  appVersion,
  canDownload,
  failureWording,
  locationReason,
  moveFailure,
  phaseWording,
  useInstallLocation,
  useUpdater,
  MoveToApplicationsButton,
  ReleaseNotes,
  UpdateProgress,
} from "../../update";
import { Button, Card, AlertNotice, NoteNotice } from "../../ui";

function useRunningVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    appVersion()
      .then((v) => live && v !== "" && setVersion(v))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return version;
}

export function UpdatesCard() {
  const { state, check, download, restart } = useUpdater();
  const location = useInstallLocation();
  const running = useRunningVersion() ?? state.release?.currentVersion ?? null;
  const [moveError, setMoveError] = useState<string | null>(null);
  const stuck = location !== null && !location.canSelfUpdate;
  const checking = state.phase === "checking";
  const failure = state.phase === "failed" && !(state.failure === "location" && stuck) ? failureWording(state.failure, state.error) : null;
  const lead = running ? platformWording(`Tuvora ${running} is running on this Mac. `) : "";

  return (
    <Card
      title="Updates"
      className="settings-card"
      meta={state.phase === "downloading" ? undefined : phaseWording(state)}
      action={
        <Button variant="outline" size="sm" disabled={checking || state.phase === "downloading" || state.phase === "ready"} onClick={() => void check(true)}>
          {checking ? "Checking" : "Check for updates"}
        </Button>
      }
    >
      <p className="type-body">{lead}Updates come from the Tuvora site and are checked against a signing key built into this app.</p>
      <details className="settings-disclosure">
        <summary className="type-small">What happens when a signature does not match</summary>
        <p className="type-small">
          Tuvora asks the Tuvora site whether a newer version exists, downloads it, and checks it against a signing key built into this app.
          Anything that does not match is thrown away and nothing is installed: the copy you are running is untouched, and Tuvora says so
          rather than offering you a restart.
        </p>
      </details>
      {failure &&
        (failure.loud ? (
          <AlertNotice title={failure.title} body={failure.body} />
        ) : (
          <NoteNotice title={failure.title} body={failure.body} />
        ))}
      {stuck && (
        <NoteNotice
          title={platformWording("Move Tuvora to Applications")}
          body={moveError ? moveFailure(moveError) : `${locationReason(location.kind)} Your keys, notes and settings come with it.`}
          action={<MoveToApplicationsButton onError={setMoveError} />}
        />
      )}
      {state.phase === "downloading" ? (
        <UpdateProgress state={state} />
      ) : (
        state.release && (
          <div className="settings-release">
            <p className="type-label">Release notes</p>
            {state.release.notes ? <ReleaseNotes notes={state.release.notes} /> : <p className="type-small">No release notes.</p>}
          </div>
        )
      )}
      {((canDownload(state) && !stuck) || state.phase === "ready") && (
        <div className="settings-buttons">
          {canDownload(state) && !stuck && (
            <Button variant="primary" size="sm" onClick={() => void download()}>
              {state.phase === "failed" ? "Try the download again" : "Download and install"}
            </Button>
          )}
          {state.phase === "ready" && (
            <Button variant="primary" size="sm" onClick={() => void restart()}>
              Restart to update
            </Button>
          )}
        </div>
      )}
    </Card>
  );
}
