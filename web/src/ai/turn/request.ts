// The shapes of one turn: what the caller hands in, what it gets back and the events it hears.
import type { ArtifactOperation } from "./services";
import type { ContentBlock } from "../types";
import type { Proposal } from "./proposals";
import type { Rule } from "./prompt";
import type { Scope } from "./scope";
import type { AiRoute } from "../route";
import type { Focus, Mode } from "./mode";

export type AttachmentKind = "pdf" | "docx" | "pptx" | "xlsx" | "csv" | "text" | "image";

export interface AttachmentPart {
  name: string;
  kind: AttachmentKind;
  mediaType: string;
  source: { unit: string | null; week: number | null; page: number | null };
  base64?: string;
  text?: string;
}

export interface TurnMessage {
  role: "user" | "assistant";
  content: string | ContentBlock[];
  attachments?: AttachmentPart[];
}

export interface TurnArtifact {
  id: string;
  kind: string;
  title: string;
  version: number;
}

export interface TurnRequest {
  messages: TurnMessage[];
  mode?: Mode | string;
  route?: AiRoute | null;
  rules?: Rule[];
  scope?: Scope | null;
  scopeText?: string | null;
  fence?: string;
  instructions?: string | null;
  artifacts?: TurnArtifact[];
  artifactText?: string;
  images?: { media_type: string; data: string }[];
  decisions?: { answer: string; what: string }[];
  focus?: Focus[];
  voice?: boolean;
  point?: { context: string } | null;
}

export interface Citation {
  n: number;
  title: string;
  quote: string;
  page: number | null;
  unit: string | null;
  week: number | null;
  at: number;
}

export interface TurnResult {
  text: string;
  trace: [string, string, string][];
  model: string;
  mode: Mode;
  route: "trial" | "own_key";
  provider: string;
  citations: Citation[];
}

export type TurnEvent =
  | { type: "phase"; phase: "thinking" | "writing" }
  | { type: "text"; delta: string }
  | { type: "thinking"; delta: string }
  | { type: "cite"; citation: Citation }
  | { type: "tool"; name: string }
  | { type: "tool_done"; name: string; arg: string; summary: string }
  | { type: "proposal"; proposal: Proposal }
  | { type: "artifact"; op: string; version: number; operation: ArtifactOperation };
