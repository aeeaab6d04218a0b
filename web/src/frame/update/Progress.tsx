import { ProgressLine } from "../ui";
import type { UpdateState } from "./model";
import { formatBytes, progressAmount, progressFraction, progressPercent, progressWording } from "./wording";
import "./update.css";

// The download's progress: a bar with its amount once the length is known, the wording otherwise.
export function UpdateProgress({ state }: { state: Pick<UpdateState, "received" | "total"> }) {
  const wording = progressWording(state);
  const percent = progressPercent(state);
  if (percent === null) return <strong>{wording}</strong>;
  const amount = progressAmount(state);
  return (
    <div className="update-progress">
      <ProgressLine
        inline
        value={progressFraction(state)}
        label={wording}
        valueText={`${percent}%, ${amount ?? formatBytes(state.received)}`}
      />
      {amount && <span className="update-progress-amount">{amount}</span>}
    </div>
  );
}

// Release notes with their line breaks kept; `clamp` keeps them to two lines.
export function ReleaseNotes({ notes, clamp = false }: { notes: string; clamp?: boolean }) {
  return (
    <p className="update-notes" data-clamp={clamp ? "" : undefined}>
      {notes}
    </p>
  );
}
