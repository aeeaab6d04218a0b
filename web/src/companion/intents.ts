// What the companion windows may ask "main" to do. Any companion window can send an intent, so
// each one is checked field by field before "main" acts on it; anything malformed is dropped.
import { normalisePath } from "../frame";
import type { Reminder } from "./reminders";
import type { SeedResult } from "./bridge";

export type HomeChoice = "notch" | "orb" | "menubar";

export type CheckedIntent =
  | { kind: "open"; to: string }
  | { kind: "home"; home: HomeChoice }
  | { kind: "capture"; text: string }
  | { kind: "opened" }
  | { kind: "stop" }
  | { kind: "record-start"; consented: boolean }
  | { kind: "record-stop" }
  | { kind: "block"; id: string; action: string };

const HOMES: readonly string[] = ["notch", "orb", "menubar"];

// An in-app route: begins with "/" but not "//" (which would name another host), normalised.
export function inAppRoute(to: unknown): string | null {
  if (typeof to !== "string" || !to.startsWith("/") || to.startsWith("//") || to.includes("\\")) return null;
  const path = normalisePath(to);
  return path.startsWith("/") && !path.startsWith("//") ? path : null;
}

// The intents the hub itself carries out; the references desk checks its own ("ref-*", "context").
export function checkIntent(raw: unknown): CheckedIntent | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const i = raw as Record<string, unknown>;
  switch (i.kind) {
    case "open": {
      const to = inAppRoute(i.to);
      return to ? { kind: "open", to } : null;
    }
    case "home":
      return typeof i.home === "string" && HOMES.includes(i.home) ? { kind: "home", home: i.home as HomeChoice } : null;
    case "capture":
      return typeof i.text === "string" && i.text.trim() !== "" ? { kind: "capture", text: i.text } : null;
    case "block":
      return typeof i.id === "string" && i.id !== "" && typeof i.action === "string" ? { kind: "block", id: i.id, action: i.action } : null;
    case "record-start":
      return { kind: "record-start", consented: i.consented === true };
    case "opened":
    case "stop":
    case "record-stop":
      return { kind: i.kind };
    default:
      return null;
  }
}

// Posts reminders round by round. The first round with anything to post lays down the record of
// what was already there, so an install does not greet the student with every old reminder; a
// seeding that fails posts nothing and is tried again the next round.
export class ReminderPoster {
  private seeded = false;

  constructor(
    private readonly deps: {
      seed: (ids: string[]) => Promise<SeedResult>;
      notify: (id: string, title: string, body: string, now: number) => Promise<boolean>;
      spendCanvas: () => void;
    },
  ) {}

  async round(minutes: number, timetable: readonly Reminder[], canvas: readonly Reminder[]): Promise<void> {
    if (timetable.length === 0 && canvas.length === 0) return;
    if (!this.seeded) {
      const seeded = await this.deps.seed([...timetable, ...canvas].map((r) => r.id));
      if (seeded === "failed") return;
      this.seeded = true;
      if (seeded === "seeded") return;
    }
    for (const r of timetable) void this.deps.notify(r.id, r.title, r.body, minutes);
    for (const r of canvas) if (await this.deps.notify(r.id, r.title, r.body, minutes)) this.deps.spendCanvas();
  }
}
