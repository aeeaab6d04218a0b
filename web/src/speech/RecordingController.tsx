import { useEffect } from "react";
import { isDesktopShell, readSettingsOf, useApp } from "../frame";
import { listen } from "../shell";
import { lectureRecorder } from "./lectureRecorder";
import type { Recorder, SummaryRule } from "./recorder";
import { quitDone, sweep } from "./recordings";

// Old audio is swept once per page load.
let swept = false;

// Renders nothing: gives the recorder the page's timetable, units, AI state, unit-outline rules and
// toast; answers the exit handshake by saving the recording (no summary) before the program quits;
// sweeps old recording audio once.
export function RecordingController({ recorder = lectureRecorder }: { recorder?: Recorder }) {
  const { timetable, units, live, assessments, toast } = useApp();

  useEffect(() => {
    const rules: SummaryRule[] = assessments
      .filter((a) => a.ai === "no" || a.ai === "limited")
      .map((a) => ({ unit: a.unit, name: a.name, ai: a.ai! }));
    return recorder.attach({
      events: timetable?.events ?? [],
      units: units.map((u) => u.code),
      aiLive: live.ai && live.desktop,
      rules,
      toast: (message) => toast(message),
    });
  });

  useEffect(() => {
    if (!isDesktopShell()) return;
    return listen("recording://quit", () => {
      void recorder
        .stopForExit()
        .catch(() => undefined)
        .finally(() => void quitDone());
    });
  }, [recorder]);

  useEffect(() => {
    if (swept || !isDesktopShell()) return;
    swept = true;
    readSettingsOf(["recordingAudioDays"])
      .then((s) => sweep(typeof s.recordingAudioDays === "string" ? s.recordingAudioDays : null))
      .catch(() => undefined);
  }, []);

  return null;
}
