import { useSyncExternalStore } from "react";
import {
  CONSENT_LABEL,
  CONSENT_WARNING,
  giveRecordingConsent,
  hasRecordingConsent,
  subscribeRecordingConsent,
  withdrawRecordingConsent,
} from "../../consent";
import { platformWording } from "../../platform";
import { Segmented, Card } from "../../ui";
import { RowPlaceholders, SettingsRow } from "../SettingsRow";
import { useConfirm } from "../confirm";
import { confirmedChange, useCardSettings, writeSettings } from "../useCardSettings";

export const AUDIO_DAYS = ["14", "30", "always", "0"] as const;
export type AudioDays = (typeof AUDIO_DAYS)[number];

const LABELS: Record<AudioDays, string> = { "14": "14 days", "30": "30 days", always: "Always", "0": "Don't keep" };

// A stored value outside the four reads as 14 days.
export function audioDaysOf(stored: string | null | undefined): AudioDays {
  return (AUDIO_DAYS as readonly string[]).includes(stored ?? "") ? (stored as AudioDays) : "14";
}

function keptMessage(days: AudioDays): string {
  if (days === "0") return "Recording audio will not be kept";
  if (days === "always") return "Recording audio is kept for good";
  return `Recording audio kept for ${days} days`;
}

export function RecordingsCard() {
  const confirm = useConfirm();
  const [days, setDays] = useCardSettings<AudioDays>((s) => audioDaysOf(s.recordingAudioDays), "14");
  const consented = useSyncExternalStore(subscribeRecordingConsent, hasRecordingConsent, hasRecordingConsent);

  const applyDays = (next: AudioDays) => {
    setDays(next);
    void writeSettings([["recordingAudioDays", next]]);
  };
  const chooseDays = (next: AudioDays) => confirmedChange(confirm, days, next, applyDays, keptMessage(next));
  const setConsent = (on: boolean) => (on ? giveRecordingConsent() : withdrawRecordingConsent());
  const toggleConsent = (on: boolean) =>
    confirmedChange(confirm, consented, on, setConsent, on ? "Recording confirmed" : "Recording will ask again");

  return (
    <Card title="Recordings" className="settings-card">
      {days === null ? (
        <RowPlaceholders />
      ) : (
        <SettingsRow
          label="Keep the audio for"
          description={platformWording("Transcripts are kept. Audio stays on this Mac and never leaves it.")}
          control={() => (
            <Segmented label="Keep the audio for" size="sm" value={days} onChange={chooseDays} options={AUDIO_DAYS.map((d) => ({ value: d, label: LABELS[d] }))} />
          )}
        />
      )}
      <SettingsRow
        label="Where you may record"
        description={
          <label className="settings-check">
            <input type="checkbox" checked={consented} onChange={(e) => toggleConsent(e.target.checked)} />
            <span>
              <span className="type-body">{CONSENT_LABEL}</span>
              <span className="type-small settings-check-note">{CONSENT_WARNING}</span>
            </span>
          </label>
        }
      />
    </Card>
  );
}
