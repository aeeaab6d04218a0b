// Rules for reading an Anthropic request that every provider's adapter shares, and the carried
// provider state that rides along in the conversation.
import { isObject, stringOr, type JsonObject } from "../json";
import type { ContentBlock } from "../types";

// Provider state that must reach the provider again on a later request (thought signatures,
// encrypted reasoning) is stored in the chat as a redacted thinking block behind this prefix.
export const CARRY_PREFIX = "tuvora-carry:";

// Tool-call ids made up on our side (providers that give none) begin with this.
export const MADE_UP_CALL_PREFIX = "tuvora-call-";

export function carryBlock(provider: string, state: JsonObject): ContentBlock {
  return { type: "redacted_thinking", data: `${CARRY_PREFIX}${provider}:${JSON.stringify(state)}` };
}

// The state carried for `provider` in a block, or null: a block carried for another provider, or one
// whose text does not parse, is no state at all.
export function readCarry(block: JsonObject, provider: string): JsonObject | null {
  const data = block.data;
  const prefix = `${CARRY_PREFIX}${provider}:`;
  if (typeof data !== "string" || !data.startsWith(prefix)) return null;
  try {
    const state: unknown = JSON.parse(data.slice(prefix.length));
    return isObject(state) ? state : null;
  } catch {
    return null;
  }
}

// A message's content as blocks: a text that is not blank is one text block; a list keeps its object
// members; anything else holds no block.
export function contentBlocks(content: unknown): JsonObject[] {
  if (typeof content === "string") return content.trim() === "" ? [] : [{ type: "text", text: content }];
  if (Array.isArray(content)) return content.filter(isObject);
  return [];
}

// The system prompt as one text; list members' texts are joined by a blank line.
export function systemText(system: unknown): string {
  if (typeof system === "string") return system;
  if (!Array.isArray(system)) return "";
  return system
    .filter(isObject)
    .map((block) => block.text)
    .filter((text): text is string => typeof text === "string" && text !== "")
    .join("\n\n");
}

// A document block sent as text, headed by its title when it has one.
export function documentText(block: JsonObject): string {
  const source = isObject(block.source) ? block.source : {};
  const data = stringOr(source.data);
  const title = block.title;
  if (typeof title === "string" && title.trim() !== "") return `Document: ${title.trim()}\n${data}`;
  return data;
}

export interface ImagePart {
  mediaType: string;
  data: string;
}

// A tool result's text and its pictures.
export function toolResultParts(block: JsonObject): { text: string; images: ImagePart[] } {
  const content = block.content;
  if (typeof content === "string") return { text: content, images: [] };
  const members = Array.isArray(content) ? content.filter(isObject) : [];
  const text = members
    .filter((m) => m.type === "text" && typeof m.text === "string")
    .map((m) => m.text as string)
    .join("\n");
  const images: ImagePart[] = [];
  for (const m of members) {
    if (m.type !== "image" || !isObject(m.source)) continue;
    const { data, media_type } = m.source;
    if (typeof data === "string" && typeof media_type === "string") images.push({ mediaType: media_type, data });
  }
  return { text, images };
}

export function dataUrl(mediaType: string, data: string): string {
  return `data:${mediaType};base64,${data}`;
}

// A base64 PDF document: its data, or null for any other document.
export function base64Pdf(block: JsonObject): string | null {
  const source = block.source;
  if (!isObject(source)) return null;
  if (source.type !== "base64" || source.media_type !== "application/pdf") return null;
  return typeof source.data === "string" ? source.data : null;
}

const UNSAFE_FILE_NAME_CHARS = /[\u0000-\u001f\\/:*?"<>|]/g;
const MAX_FILE_NAME_CHARS = 120;

// A file name for a PDF document, made from its title with the characters that file systems refuse
// turned into spaces.
export function pdfFileName(block: JsonObject): string {
  const title = typeof block.title === "string" ? block.title.trim() : "";
  const cleaned = title.replace(UNSAFE_FILE_NAME_CHARS, " ").replace(/\s+/g, " ").trim();
  // Cut by code points so that a character outside the basic plane is never split in two.
  let name = Array.from(cleaned).slice(0, MAX_FILE_NAME_CHARS).join("");
  if (name === "") name = "document";
  return name.toLowerCase().endsWith(".pdf") ? name : `${name}.pdf`;
}
