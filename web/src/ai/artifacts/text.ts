// Text rules shared by the chart and diagram readers: the content is cleaned before it is parsed,
// and every text the model gives is cut to a fixed length (the turn's cleanField) so the picture
// cannot be flooded.

import { cleanField } from "../turn";

// Content: LF line ends, control characters other than tab, LF and CR removed.
export function cleanContent(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, "");
}

// The text a model wrote for a JSON description, cleaned as content and with an optional Markdown
// code fence around it taken off.
export function cleanJsonText(content: string): string {
  let text = cleanContent(content).trim();
  const fence = /^(`{3,}|~{3,})[^\n]*\n([\s\S]*?)\n?\1\s*$/.exec(text);
  if (fence) text = fence[2].trim();
  return text;
}

// Parses the cleaned text; anything but a plain JSON object reads as null.
export function parseObject(content: unknown): Record<string, unknown> | null {
  if (typeof content !== "string") return null;
  try {
    const value: unknown = JSON.parse(cleanJsonText(content));
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A required text field: the cut text, or "" when it is absent, not text or empty once cleaned.
export function requiredText(value: unknown, n: number): string {
  return typeof value === "string" ? cleanField(value, n) : "";
}

// An optional text field: the cut text, or null when absent or empty once cleaned.
export function optionalText(value: unknown, n: number): string | null {
  const text = requiredText(value, n);
  return text === "" ? null : text;
}

// Wraps a text into lines of at most `width` characters, word by word, splitting a word longer
// than a line; when more than `max` lines result, the last kept line is joined with the next and
// cut with "…".
export function wrapText(text: string, width: number, max: number): string[] {
  const lines: string[] = [];
  let line = "";
  for (const word of text.split(" ").filter((w) => w !== "")) {
    let rest = Array.from(word);
    while (rest.length > 0) {
      const room = line === "" ? width : width - Array.from(line).length - 1;
      if (rest.length <= room) {
        line = line === "" ? rest.join("") : `${line} ${rest.join("")}`;
        rest = [];
      } else if (rest.length > width) {
        if (line !== "") lines.push(line);
        lines.push(rest.slice(0, width).join(""));
        line = "";
        rest = rest.slice(width);
      } else {
        lines.push(line);
        line = "";
      }
    }
  }
  if (line !== "") lines.push(line);
  if (lines.length <= max) return lines;
  const kept = lines.slice(0, max);
  const joined = Array.from(`${kept[max - 1]} ${lines[max]}`);
  kept[max - 1] = joined.slice(0, width - 1).join("").trimEnd() + "…";
  return kept;
}
