// What the setup reads and writes: the keyring test and the settings through native commands, the AI
// route through the AI layer's reader.
import { isDesktop, secretExists, Store } from "../../shell";
import { aiServices } from "../data";
import { cleanSetting } from "../settingsStore";
import { readLocalJson } from "../storage";
import type { SetupLive } from "./model";

export type RouteKind = "own_key" | "trial" | "none";

export interface RouteAnswer {
  kind: RouteKind;
  // The hosted-access request's state: "none", "requested", "approved" or "declined".
  request: string;
}

export async function aiRoute(): Promise<RouteAnswer> {
  const route = await aiServices().readRoute(true);
  return { kind: route.kind, request: route.trial?.request ?? "none" };
}

// A timetable counts as set when its local record holds a feed or any class.
function timetableSet(): boolean {
  const record = readLocalJson("tuvora-timetable");
  if (typeof record !== "object" || record === null) return false;
  const r = record as Record<string, unknown>;
  return (typeof r.url === "string" && r.url !== "") || (Array.isArray(r.events) && r.events.length > 0);
}

// The notes folder the student chose: the stored setting alone, since the native default folder
// stands in for one that was never chosen.
async function chosenNotesFolder(): Promise<string | null> {
  const store = await Store.load("settings.json", { autoSave: false });
  return cleanSetting(await store.get<unknown>("vaultPath"));
}

// The student's connections as the setup needs them. Rejects when any read fails.
export async function readSetupLive(): Promise<SetupLive> {
  if (!isDesktop()) return { desktop: false, canvas: false, anthropicKey: false, aiRoute: false, notesFolder: null, timetable: timetableSet() };
  const [canvas, anthropicKey, route, notesFolder] = await Promise.all([
    secretExists("canvas_token"),
    secretExists("anthropic_api_key"),
    aiRoute(),
    chosenNotesFolder(),
  ]);
  return {
    desktop: true,
    canvas: canvas === true,
    anthropicKey: anthropicKey === true,
    aiRoute: route.kind !== "none",
    aiRequested: route.request === "requested",
    notesFolder,
    timetable: timetableSet(),
  };
}
