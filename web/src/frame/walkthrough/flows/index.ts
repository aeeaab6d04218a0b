import type { Flow } from "../model";
import { canvasToken } from "./canvasToken";
import { claudeKey } from "./claudeKey";
import { notesFolder } from "./notesFolder";
import { timetableIcs } from "./timetableIcs";

export const FLOWS: readonly Flow[] = [notesFolder, canvasToken, claudeKey, timetableIcs];

// The flow of an id; an unknown id plays the Canvas token flow.
export function flowById(id: string): Flow {
  return FLOWS.find((f) => f.id === id) ?? canvasToken;
}
