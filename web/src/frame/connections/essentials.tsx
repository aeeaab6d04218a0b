import { useApp } from "../data";
import { useConnectionSources, type SourceState } from "../layout";
import { Tooltip } from "../ui";

export type EssentialName = "Deadlines" | "Timetable" | "Notes folder";

export interface Essential {
  name: EssentialName;
  state: SourceState;
}

// The three things Tuvora needs to be useful, as the live connection state has them: deadlines
// come with Canvas, the timetable with its link, and the notes folder once one is set.
export function useEssentials(): Essential[] {
  const app = useApp();
  const sources = useConnectionSources(app);
  const source = (name: "Canvas" | "Timetable") => sources?.find((s) => s.name === name)?.state ?? null;
  const canvas: SourceState =
    source("Canvas") ?? (app.live.canvasConfigured ? (app.live.state === "error" ? "attention" : "connected") : "off");
  const timetable: SourceState = source("Timetable") ?? (app.timetable ? "connected" : "off");
  return [
    { name: "Deadlines", state: canvas },
    { name: "Timetable", state: timetable },
    { name: "Notes folder", state: app.live.vault ? "connected" : "off" },
  ];
}

export function essentialsText(essentials: readonly Essential[]): { line: string; missing: string | null } {
  const working = essentials.filter((e) => e.state === "connected").length;
  const notWorking = essentials.filter((e) => e.state !== "connected").map((e) => e.name);
  return {
    line: `${working} of 3 essentials working`,
    missing: notWorking.length > 0 ? `Not working yet: ${notWorking.join(", ")}` : null,
  };
}

// A bar of three segments (good, warning or empty) and "{n} of 3 essentials working".
export function EssentialsSummary({ essentials }: { essentials: readonly Essential[] }) {
  const { line, missing } = essentialsText(essentials);
  const summary = (
    <div className="essentials" tabIndex={missing ? 0 : undefined} aria-description={missing ?? undefined}>
      <span className="essentials-bar" aria-hidden="true">
        {essentials.map((e) => (
          <span key={e.name} className="essentials-segment" data-state={e.state} />
        ))}
      </span>
      <span className="type-small num">{line}</span>
    </div>
  );
  return missing ? <Tooltip content={missing}>{summary}</Tooltip> : summary;
}
