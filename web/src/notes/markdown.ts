// Reading a note's text: front matter, title, tags, wikilinks and the plain text of snippets.

// A note has front matter when it begins with "---" and a line feed; the block ends at the first
// later line feed followed by "---", looked for from the fifth character on (so "---\n---\n" holds
// none). The body follows that marker, leading line feeds removed.
export function splitFrontMatter(text: string): { frontMatter: string; body: string; found: boolean } {
  if (!text.startsWith("---\n")) return { frontMatter: "", body: text, found: false };
  const end = text.indexOf("\n---", 4);
  if (end < 0) return { frontMatter: "", body: text, found: false };
  return { frontMatter: text.slice(4, end), body: text.slice(end + 4).replace(/^\n+/, ""), found: true };
}

const stripQuotes = (s: string) => s.replace(/^["']+/, "").replace(/["']+$/, "");

export function noteTitle(text: string, fileName: string): string {
  const { frontMatter, body } = splitFrontMatter(text);
  for (const line of frontMatter.split("\n")) {
    const m = /^title\s*:(.*)$/.exec(line);
    if (m) {
      const value = stripQuotes(m[1].trim()).trim();
      if (value) return value;
      break;
    }
  }
  for (const line of body.split("\n")) {
    const m = /^#\s+(.*)$/.exec(line);
    if (m && m[1].trim()) return m[1].trim();
  }
  return fileName.replace(/\.md$/, "");
}

function frontMatterTags(frontMatter: string): string[] {
  const lines = frontMatter.split("\n");
  for (const line of lines) {
    const m = /^tags\s*:\s*\[(.*)\]\s*$/.exec(line);
    if (m) return m[1].split(",").map((t) => t.trim().replace(/["']/g, "").trim()).filter(Boolean);
  }
  for (let i = 0; i < lines.length; i++) {
    if (!/^tags\s*:\s*$/.test(lines[i])) continue;
    const items: string[] = [];
    for (let j = i + 1; j < lines.length; j++) {
      const m = /^\s*-\s*(.*)$/.exec(lines[j]);
      if (!m) break;
      items.push(m[1].trim().replace(/["']/g, "").trim());
    }
    if (items.length > 0) return items.filter(Boolean);
  }
  for (const line of lines) {
    const m = /^tags\s*:\s*(.+)$/.exec(line);
    if (m) return m[1].split(/[\s,]+/).filter(Boolean);
  }
  return [];
}

const INLINE_TAG = /(^|[^\p{L}\p{N}_/&#])#(\p{L}[\p{L}\p{N}_/-]*)/gu;

export function noteTags(text: string): string[] {
  const { frontMatter, body } = splitFrontMatter(text);
  const all = frontMatterTags(frontMatter);
  for (const m of body.matchAll(INLINE_TAG)) all.push(m[2]);
  return [...new Set(all.filter((t) => t !== ""))];
}

// The text inside each wikilink, embeds included, in order.
export function wikilinks(text: string): string[] {
  return [...text.matchAll(/!?\[\[([^\]\r\n]+)\]\]/g)].map((m) => m[1]);
}

// The note as plain running text, for snippets. With `headingColon`, a heading that ends without
// punctuation gets a colon, so that it reads as the lead-in of what follows.
export function plainText(text: string, title: string, options: { headingColon?: boolean } = {}): string {
  let { body } = splitFrontMatter(text);
  for (let i = 0; i < 3; i++) {
    const next = splitFrontMatter(body);
    if (!next.found) break;
    body = next.body;
  }
  body = body.replace(/<!--[\s\S]*?-->/g, "");
  const lines: string[] = [];
  let firstPlain: string | null = null;
  for (const raw of body.split(/\r\n|\r|\n/)) {
    const trimmed = raw.trim();
    if (trimmed === "") continue;
    if (/^([-*_])(\s*\1){2,}$/.test(trimmed)) continue;
    if (/^[|:\-\s]+$/.test(trimmed) && trimmed.includes("|") && trimmed.includes("-")) continue;
    let line = raw.replace(/^ {0,3}#{1,6}\s+/, "");
    line = line.replace(/^\s*>\s?/, "");
    line = line.replace(/^\s*(?:[-*+]|\d+[.)])\s+(?:\[[ xX]\]\s+)?/, "");
    if (/^\s*\|.*\|\s*$/.test(line)) {
      line = line
        .trim()
        .slice(1, -1)
        .split("|")
        .map((c) => c.trim())
        .filter(Boolean)
        .join(" ");
    }
    line = line.replace(/!?\[\[([^\]|\r\n]+)\|([^\]\r\n]+)\]\]/g, "$2").replace(/!?\[\[([^\]\r\n]+)\]\]/g, "$1");
    line = line.replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1");
    line = line.replace(/\*\*|__|`/g, "");
    line = line.replace(/(^|[^\p{L}\p{N}])[*_](?=\S)([^*_]*?\S)[*_](?=$|[^\p{L}\p{N}])/gu, "$1$2");
    line = line.trim();
    if (!line) continue;
    if (lines.length === 0) firstPlain = line;
    if (options.headingColon && /^ {0,3}#{1,6}\s/.test(raw) && !/[.!?:;…]$/.test(line)) line += ":";
    lines.push(line);
  }
  if (firstPlain !== null && firstPlain.toLowerCase() === title.toLowerCase()) lines.shift();
  return lines.join(" ").replace(/\s+/g, " ").trim();
}
