import type { AppValue } from "../data/types";
import type { ConnectionSource } from "../layout/connection";
import type { MarkStatus } from "../ui/status";

// The four rows of the privacy page's Connections card. Where the courses and AI features report
// a source (the same sources the status bar reads), its state counts; otherwise the live record
// says what it can.

export type ConnectionRowName = "Canvas" | "Timetable" | "Notes folder" | "AI";

export interface ConnectionRow {
  name: ConnectionRowName;
  state: MarkStatus;
}

type Live = Pick<AppValue, "live" | "timetable">;

export function connectionRows(app: Live, sources: readonly ConnectionSource[]): ConnectionRow[] {
  const reported = (name: ConnectionSource["name"]) => sources.find((s) => s.name === name)?.state;
  const { live } = app;
  const canvas: MarkStatus = !live.canvasConfigured ? "off" : live.state === "error" ? "attention" : "connected";
  return [
    { name: "Canvas", state: reported("Canvas") ?? canvas },
    { name: "Timetable", state: reported("Timetable") ?? (app.timetable ? "connected" : "off") },
    { name: "Notes folder", state: live.vault ? "connected" : "off" },
    { name: "AI", state: reported("AI") ?? (live.ai ? "connected" : "off") },
  ];
}

// The host of a Canvas site address, or null when it is not an https address.
export function canvasHostOf(address: string | null | undefined): string | null {
  if (!address) return null;
  try {
    const url = new URL(address);
    return url.protocol === "https:" && url.hostname !== "" ? url.hostname : null;
  } catch {
    return null;
  }
}
