// What a turn reads from the rest of the interface, installed by each owner as it lands: the notes
// tools, the Canvas and typed-in course tools, the timetable, text extraction, notes-folder files and
// the actions behind each kind of offer. A tool whose service nobody installed is never offered, and
// the system prompt reads the same record, so it never promises a tool that is not there.

import type { Proposal } from "./proposals";

// One tool's handler: the model's input in, the result text and a short trace summary out.
export type ToolHandler = (input: Record<string, unknown>) => Promise<[string, string]>;

export interface NotesTools {
  search_notes: ToolHandler;
  read_note: ToolHandler;
  // The front matter's `units` of a note in Memory/ or Chats/; null when the note cannot be read.
  noteUnits(path: string): Promise<string[] | null>;
  // Whether the failure is the notes layer's own (the model is told and carries on).
  isNotesError(error: unknown): boolean;
}

export interface ExtractedText {
  text: string;
  pages?: number | null;
  truncated?: boolean;
  note?: string | null;
}

export interface NotesFiles {
  // Whether the notes folder exists.
  exists(): Promise<boolean>;
  read(path: string): Promise<Uint8Array | null>;
  // Fails when the file is there already (never replaces one).
  writeNew(path: string, bytes: Uint8Array): Promise<void>;
}

export interface ProjectFile {
  path: string;
  kind: string;
  size: number;
  modified: string | null;
}

export interface ProjectFolder {
  list(dir: string): Promise<ProjectFile[]>;
  // Whether AI may see a file of the notes folder at this path (assignment folders with AI off are hidden).
  allowed?(path: string): Promise<boolean>;
}

export interface AssignmentMaterial {
  brief: string;
  draft: string;
  rubric: {
    source: string;
    totalPoints: number;
    criteria: { name: string; description?: string; points: number; bands: { label: string; points: number; description: string }[] }[];
  } | null;
  // Paths relative to the folder.
  files: { path: string; name: string; label: string; include: boolean }[];
}

export interface AssessmentFolder {
  name: string;
  path: string;
  due: string | null;
  weight: number | null;
  hasRubric: boolean;
}

export interface ArtifactEntry {
  id: string;
  kind: string;
  title: string;
  version: number;
}

// A checked artifact tool call, as the assistant state applies it to the chat's artifacts.
export type ArtifactOperation =
  | { op: "create"; id: string; kind: string; title: string; language: string | null; content: string }
  | { op: "update"; id: string; content: string; title: string | null };

export interface ArtifactApplied {
  op: "create" | "update";
  artifact: ArtifactEntry;
  operation: ArtifactOperation;
  // The confirmation handed back to the model.
  confirmation: string;
}

export type CourseToolName = "list_units" | "list_assessments" | "get_assessment_details" | "get_announcements" | "list_modules";

export interface TurnServices {
  notes: NotesTools;
  // The Canvas tools, handed the model's input; gating is done before they are called.
  canvas: Partial<Record<CourseToolName, ToolHandler>>;
  // The typed-in (own data) forms of the three course tools.
  own: Partial<Record<"list_units" | "list_assessments" | "get_assessment_details", ToolHandler>>;
  list_classes: ToolHandler;
  // Whether the student typed in data of their own and whether the timetable holds classes.
  world(hasCanvas: boolean): Promise<{ own: boolean; classes: boolean }>;
  extractText(document: { bytes: Uint8Array; name: string; mediaType: string }): Promise<ExtractedText>;
  notesFiles: NotesFiles;
  projectFolder: ProjectFolder;
  // Checks and applies an artifact tool call to the turn's artifact list (fails with the reason).
  artifacts: {
    apply(name: "create_artifact" | "update_artifact", input: Record<string, unknown>, list: ArtifactEntry[]): ArtifactApplied;
  };
  // The fixed instructions for a point-and-ask question, placed before its screen description.
  pointInstructions: string;
  // An assignment folder's material.
  readAssignment(dir: string): Promise<AssignmentMaterial>;
  // The assessment folders of a unit, for the unit scope's material.
  assessmentFolders(unit: string): Promise<AssessmentFolder[]>;
  // What accepting each kind of offer does, installed by the owner of what it makes; a kind without
  // its action is never offered.
  proposals: Partial<OfferActions>;
}

// An accepted offer carried out: the line the card shows, and the page to open (or null).
export interface OfferDone {
  result: string;
  href: string | null;
}

// What the offer's action may need to know: the student's assessments.
export interface OfferContext {
  assessments: readonly { id: string; name: string; unit: string }[];
}

export type OfferActions = {
  [K in "assignment" | "notes" | "note" | "block"]: (proposal: Extract<Proposal, { kind: K }>, context: OfferContext) => Promise<OfferDone>;
};

let installed: Partial<TurnServices> = {};

export function turnServices(): Partial<TurnServices> {
  return installed;
}

// Merges the given services over those installed; answers a function that puts the earlier ones back.
export function installTurnServices(services: Partial<TurnServices>): () => void {
  const before = installed;
  installed = { ...installed, ...services };
  if (services.canvas) installed.canvas = { ...before.canvas, ...services.canvas };
  if (services.own) installed.own = { ...before.own, ...services.own };
  if (services.proposals) installed.proposals = { ...before.proposals, ...services.proposals };
  return () => {
    installed = before;
  };
}

export const EXTRACTION_MISSING = "Reading text out of documents is not available yet in this version of Tuvora.";

// The installed text extraction, or a clear failure when none is.
export function extractText(document: { bytes: Uint8Array; name: string; mediaType: string }): Promise<ExtractedText> {
  const extract = installed.extractText;
  if (!extract) return Promise.reject(new Error(EXTRACTION_MISSING));
  return extract(document);
}
