// Small readers for JSON that arrives from outside (provider streams, stored chats): every field is
// checked before it is used, so a malformed value reads as missing instead of throwing.

export type JsonObject = Record<string, unknown>;

// A plain object: not null and not an array.
export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The value's object members, or an empty object when it is not one.
export function objectOr(value: unknown): JsonObject {
  return isObject(value) ? value : {};
}

// A value as text: strings unchanged, null and undefined as the empty text, anything else stringified.
export function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value === undefined || value === null) return "";
  return String(value);
}

// A string value, or the empty text for anything else.
export function stringOr(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// A non-empty string value, or null.
export function nonEmpty(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

// A number, or a text holding one (a status may arrive as "429"); anything else reads as 0.
export function numberOr0(value: unknown): number {
  let n = Number.NaN;
  if (typeof value === "number") n = value;
  else if (typeof value === "string" && value.trim() !== "") n = Number(value);
  return Number.isFinite(n) ? n : 0;
}
