// "Wemi's voice" in the general settings: the pack's state with its download bar, removal and fetching
// again, the voice and its speed.
import { useState } from "react";
import "./voice.css";
import { AlertNotice, Button, Card, platformWording, ProgressLine, Select, SelectContent, SelectItem, SelectTrigger, SelectValue, SettingsRow } from "../frame";
import { ensureVoice, readVoicePrefs, removeVoice, saveVoicePrefs, useVoiceState, voiceList, type VoicePrefs, type VoiceState } from "./prefs";

export function voiceStatusLine(s: VoiceState): string {
  switch (s.state) {
    case "ready":
      return platformWording("On this Mac and ready.");
    case "downloading":
      return `Downloading, ${Math.round(s.progress * 100)}% of 340 MB.`;
    case "error":
      return `Couldn't download (${s.message}). It tries again next time Tuvora opens.`;
    case "missing":
      if (s.reason === "removed") return "Removed. Wemi's replies show as text.";
      if (s.reason === "browser") return platformWording("Wemi speaks in the Mac app.");
      return "Checking.";
    default:
      return "Checking.";
  }
}

const ABOUT =
  "Wemi's voice is Kokoro, an open voice model that runs on this Mac. It downloads once, by itself, and is checked before it is kept. Nothing Wemi says, and nothing you say, leaves the Mac to make or hear it.";

export function VoiceSettings() {
  const state = useVoiceState();
  const [prefs, setPrefs] = useState<VoicePrefs>(readVoicePrefs);
  const [failure, setFailure] = useState<string | null>(null);
  const change = (part: Partial<VoicePrefs>) => {
    const next = { ...prefs, ...part };
    setPrefs(next);
    saveVoicePrefs(next);
  };
  const remove = () => {
    setFailure(null);
    removeVoice().catch((e: unknown) => setFailure(e instanceof Error ? e.message : String(e)));
  };
  const percent = state.state === "downloading" ? Math.round(state.progress * 100) : null;
  const speed = prefs.speed.toFixed(2);
  return (
    <Card title="Wemi's voice" className="settings-card voice-settings">
      <div className="voice-status">
        <p className="type-body" role="status">
          {voiceStatusLine(state)}
        </p>
        {state.state === "ready" && (
          <Button variant="ghost" size="sm" onClick={remove}>
            Remove (340 MB)
          </Button>
        )}
        {((state.state === "missing" && state.reason === "removed") || state.state === "error") && (
          <Button variant="secondary" size="sm" onClick={() => void ensureVoice(true)}>
            Get it again
          </Button>
        )}
      </div>
      {percent !== null && (
        <div className="voice-bar">
          <ProgressLine inline value={state.state === "downloading" ? state.progress : 0} label="Downloading Wemi's voice" />
        </div>
      )}
      <SettingsRow
        label="Voice"
        control={({ labelId, controlId }) => (
          <Select value={prefs.voice} onValueChange={(voice) => change({ voice })}>
            <SelectTrigger size="sm" id={controlId} aria-labelledby={labelId}>
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {voiceList.map((v) => (
                <SelectItem key={v.id} value={v.id}>
                  {v.name}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        )}
      />
      <SettingsRow
        label="Speed"
        control={({ labelId, controlId }) => (
          <span className="voice-speed">
            <input
              type="range"
              id={controlId}
              aria-labelledby={labelId}
              min={0.8}
              max={1.3}
              step={0.05}
              value={prefs.speed}
              aria-valuetext={`${speed} times`}
              onChange={(e) => change({ speed: Number(e.target.value) })}
            />
            <span className="type-small">{speed}×</span>
          </span>
        )}
      />
      <p className="type-small">{platformWording(ABOUT)}</p>
      {failure !== null && <AlertNotice title={failure} />}
    </Card>
  );
}
