import type { Essential } from "../connections";
import type { AppValue } from "../data";
import type { ConnectionSource } from "../layout";
import type { MarkStatus } from "../ui";

// The four rows of the privacy page's Connections card: Canvas, the timetable and the notes folder
// in the same states as the settings page's essentials, and the AI as its source reports it (else
// as the live record has it).

export type ConnectionRowName = "Canvas" | "Timetable" | "Notes folder" | "AI";

export interface ConnectionRow {
  name: ConnectionRowName;
  state: MarkStatus;
}

export function connectionRows(essentials: readonly Essential[], app: Pick<AppValue, "live">, sources: readonly ConnectionSource[]): ConnectionRow[] {
  const essential = (name: Essential["name"]) => essentials.find((e) => e.name === name)?.state ?? "off";
  const ai = sources.find((s) => s.name === "AI")?.state ?? (app.live.ai ? "connected" : "off");
  return [
    { name: "Canvas", state: essential("Deadlines") },
    { name: "Timetable", state: essential("Timetable") },
    { name: "Notes folder", state: essential("Notes folder") },
    { name: "AI", state: ai },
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
