// The small front-matter reader and writer of the notes this application writes: one line per key,
// key, a colon, a space and the value.
import { WorkspaceError } from "./errors";
import { splitFrontMatter } from "./markdown";

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/g;

// Control characters made spaces, white space collapsed, trimmed, then cut to `max` characters.
export function cleanText(value: unknown, max = Infinity): string {
  const text = typeof value === "string" ? value : value === null || value === undefined ? "" : String(value);
  return text.replace(CONTROL, " ").replace(/\s+/g, " ").trim().slice(0, max);
}

// The forms a value is written in.
export const fm = {
  quoted: (value: unknown, max = Infinity) => `"${cleanText(value, max).replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`,
  number: (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? String(value) : '""'),
  digits: (value: unknown) => {
    const text = typeof value === "number" ? String(value) : typeof value === "string" ? value : "";
    return /^\d+$/.test(text) ? text : "";
  },
  https: (value: unknown) => {
    const text = typeof value === "string" ? value.replace(CONTROL, "") : "";
    return /^https:\/\/[^\s"<>]+$/.test(text) ? text : "";
  },
};

export function frontMatterBlock(entries: readonly (readonly [string, string])[]): string {
  return `---\n${entries.map(([k, v]) => `${k}: ${v}`).join("\n")}\n---\n\n`;
}

export function readFrontmatter(text: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const line of splitFrontMatter(text).frontMatter.split("\n")) {
    const m = /^([A-Za-z_][A-Za-z0-9_-]*)[ \t]*:(.*)$/.exec(line);
    if (!m || m[1] in out) continue;
    let value = m[2].trim();
    if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.slice(1, -1).replace(/\\(["\\])/g, "$1");
    else if (value.length >= 2 && value.startsWith("'") && value.endsWith("'")) value = value.slice(1, -1);
    out[m[1]] = value;
  }
  return out;
}

// Sets, adds or (with null) removes one key of the front matter; a block left blank goes, with the
// blank lines after it.
export function setFrontmatterKey(text: string, key: string, value: string | null): string {
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(key)) throw new WorkspaceError("That is not a frontmatter key");
  const normal = text.replace(/\r\n?/g, "\n");
  const split = splitFrontMatter(normal);
  if (!split.found) return value === null ? normal : `---\n${key}: ${value}\n---\n\n${normal}`;
  const end = normal.indexOf("\n---", 4);
  const after = normal.slice(end + 4);
  const lines = split.frontMatter.split("\n");
  const at = lines.findIndex((l) => new RegExp(`^${key}[ \\t]*:`).test(l));
  if (value === null) {
    if (at >= 0) lines.splice(at, 1);
  } else if (at >= 0) lines[at] = `${key}: ${value}`;
  else lines.push(`${key}: ${value}`);
  const block = lines.join("\n").replace(/\n+$/, "");
  if (block.trim() === "") return after.replace(/^[ \t]*\n/, "").replace(/^\n+/, "");
  return `---\n${block}\n---${after}`;
}
