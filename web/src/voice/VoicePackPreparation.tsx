import { useEffect } from "react";
import { isDesktopShell, useApp } from "../frame";
import { ensureVoice } from "./prefs";

// Gets Wemi's voice ready in the background once the student has a unit to study: checks the pack
// and downloads what is missing, once per page load. A pack the student removed stays removed
// (`ensureVoice` keeps that mark unless forced). Renders nothing.
let started = false;

export function VoicePackPreparation() {
  const hasUnits = useApp().units.length > 0;
  useEffect(() => {
    if (!hasUnits || started || !isDesktopShell()) return;
    started = true;
    void ensureVoice();
  }, [hasUnits]);
  return null;
}

// For tests: forget that this page load already started the preparation.
export function resetVoicePackPreparation(): void {
  started = false;
}
