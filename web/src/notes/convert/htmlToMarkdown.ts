// HTML (a Notion page, an Anki field, a Word file's HTML) as the Markdown of the notes folder. The
// text is parsed into an inert document that is never attached to the page, so nothing in it loads
// or runs. Plain text and simple markup are read without a document (see simpleHtml).
import { SimpleElement, simpleBody } from "./simpleHtml";

export interface HtmlToMarkdownOptions {
  // "keep": keep pictures whose source is not a data address.
  images?: "keep";
  // A new address for a link or picture, "wiki:" + a name for a wikilink, or null to drop the link
  // (its text stays).
  rewrite?: (address: string, kind: "link" | "image") => string | null | undefined;
  // Blocks joined by one line feed instead of a blank line.
  compact?: boolean;
}

export interface HtmlToMarkdownResult {
  markdown: string;
  // Pictures left out.
  pictures: number;
}

const DROPPED = new Set([
  "script", "style", "head", "title", "meta", "link", "noscript", "template", "svg", "canvas", "iframe",
  "form", "button", "input", "select", "textarea", "audio", "video",
]);
const BLOCKS = new Set([
  "p", "div", "section", "article", "main", "header", "footer", "aside", "nav", "figure", "figcaption",
  "details", "summary", "address", "center", "dl", "dt", "dd",
]);
const STRUCTURE = new Set([...BLOCKS, "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "table", "pre", "blockquote", "hr"]);
const BLOCK_SELECTOR = [...STRUCTURE].join(",");

const SUPERSCRIPT: Record<string, string> = {
  "0": "⁰", "1": "¹", "2": "²", "3": "³", "4": "⁴", "5": "⁵", "6": "⁶", "7": "⁷", "8": "⁸", "9": "⁹",
  "+": "⁺", "-": "⁻", "=": "⁼", "(": "⁽", ")": "⁾", n: "ⁿ", i: "ⁱ",
};
const SUBSCRIPT: Record<string, string> = {
  "0": "₀", "1": "₁", "2": "₂", "3": "₃", "4": "₄", "5": "₅", "6": "₆", "7": "₇", "8": "₈", "9": "₉",
  "+": "₊", "-": "₋", "=": "₌", "(": "₍", ")": "₎",
};

const SAFE_ADDRESS = /^(https?:|mailto:|tel:|#|\/|\.\/|\.\.\/)/i;
const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const escapeAddress = (a: string) => a.replace(/ /g, "%20").replace(/\)/g, "%29");

// Markers go round the words, never round the spaces beside them: "<b> word </b>" is " **word** ".
function wrap(marker: string, inner: string): string {
  const core = inner.trim();
  if (!core || (core.startsWith(marker) && core.endsWith(marker) && core.length >= marker.length * 2)) return inner;
  const lead = inner.slice(0, inner.length - inner.trimStart().length);
  const trail = inner.slice(inner.trimEnd().length);
  return `${lead}${marker}${core}${marker}${trail}`;
}

function scripted(text: string, table: Record<string, string>, mark: string): string {
  if (text && Array.from(text).every((c) => Object.hasOwn(table, c))) return Array.from(text, (c) => table[c]).join("");
  if (!text) return "";
  return mark + (text.length > 1 ? `(${text})` : text);
}

// Each line trimmed, runs of blank lines made one, the whole trimmed.
const tidyLines = (text: string) =>
  !text.includes("\n")
    ? text.trim()
    : text
        .split("\n")
        .map((l) => l.trim())
        .join("\n")
        .replace(/\n{3,}/g, "\n\n")
        .trim();

// Lines trimmed, empty ones dropped, joined by spaces: a list item's or a table cell's text.
const oneLine = (text: string) =>
  text
    .split("\n")
    .map((l) => l.trim())
    .filter(Boolean)
    .join(" ");

// Text with its runs of white space made one space each, non-breaking spaces as spaces; most text
// has nothing to change, and is then given back as it is.
const spaced = (text: string) =>
  /[\t\n\r\f\u00a0]| {2}/.test(text) ? text.replace(/[\t\n\r\f ]+/g, " ").replace(/\u00a0/g, " ") : text;

class Converter {
  pictures = 0;
  constructor(private readonly options: HtmlToMarkdownOptions) {}

  inline(node: Node, skipLists = false): string {
    if (node.nodeType === 3) return spaced(node.nodeValue ?? "");
    if (node.nodeType !== 1) return "";
    const el = node as Element;
    const tag = el.tagName.toLowerCase();
    if (DROPPED.has(tag)) return "";
    if (skipLists && (tag === "ul" || tag === "ol")) return "";
    const inner = () => this.children(el, skipLists);
    switch (tag) {
      case "br":
        return "\n";
      case "b":
      case "strong":
        return wrap("**", inner());
      case "i":
      case "em":
      case "cite":
      case "dfn":
        return wrap("*", inner());
      case "s":
      case "strike":
      case "del":
        return wrap("~~", inner());
      case "code":
      case "tt":
      case "kbd":
      case "samp": {
        const text = (el.textContent ?? "").replace(/\s+/g, " ").trim().replace(/`/g, "'");
        return text ? `\`${text}\`` : "";
      }
      case "sup":
        return scripted(inner().trim(), SUPERSCRIPT, "^");
      case "sub":
        return scripted(inner().trim(), SUBSCRIPT, "_");
      case "a":
        return this.link(el, inner());
      case "img":
        return this.picture(el);
      case "object":
      case "embed": {
        const type = el.getAttribute("type") ?? "";
        const source = el.getAttribute("data") ?? el.getAttribute("src") ?? "";
        if (type.startsWith("image/") || /\.(png|jpe?g|gif|webp|svg|bmp|tiff?)$/i.test(source) || /^data:image\//i.test(source)) this.pictures++;
        return "";
      }
      default:
        // A block inside inline text still ends a line, so its words do not run into the next.
        return STRUCTURE.has(tag) ? `\n${inner()}\n` : inner();
    }
  }

  // The inline text of an element's children.
  children(el: Element, skipLists = false): string {
    const nodes = el.childNodes;
    if (nodes.length === 1) return this.inline(nodes[0]!, skipLists);
    return Array.from(nodes, (c) => this.inline(c, skipLists)).join("");
  }

  private link(el: Element, inner: string): string {
    const text = inner.replace(/\n/g, " ").trim();
    const href = (el.getAttribute("href") ?? "").trim();
    let address: string | null | undefined = null;
    if (href) {
      if (this.options.rewrite) address = this.options.rewrite(href, "link");
      else if (SAFE_ADDRESS.test(href) || !HAS_SCHEME.test(href)) address = href;
    }
    if (!address) return text;
    if (address.startsWith("wiki:")) {
      const name = address.slice(5);
      return text && text !== name ? `[[${name}|${text}]]` : `[[${name}]]`;
    }
    return text ? `[${text}](${escapeAddress(address)})` : escapeAddress(address);
  }

  private picture(el: Element): string {
    const src = (el.getAttribute("src") ?? "").trim();
    if (this.options.images === "keep" && src && !/^data:/i.test(src)) {
      const address = this.options.rewrite ? this.options.rewrite(src, "image") : src;
      if (!address) return "";
      if (address.startsWith("wiki:")) return `![[${address.slice(5)}]]`;
      const alt = (el.getAttribute("alt") ?? "").replace(/[[\]]/g, "");
      return `![${alt}](${escapeAddress(address)})`;
    }
    this.pictures++;
    return "";
  }

  // The blocks of an element's children.
  blocks(parent: Element): string[] {
    const out: string[] = [];
    let gathered = "";
    const flush = () => {
      const block = tidyLines(gathered);
      if (block) out.push(block);
      gathered = "";
    };
    for (const child of Array.from(parent.childNodes)) {
      if (child.nodeType !== 1) {
        gathered += this.inline(child);
        continue;
      }
      const el = child as Element;
      const tag = el.tagName.toLowerCase();
      if (DROPPED.has(tag)) continue;
      if (tag === "br") {
        gathered += "\n";
        continue;
      }
      if (!STRUCTURE.has(tag)) {
        gathered += this.inline(el);
        continue;
      }
      flush();
      const heading = /^h([1-6])$/.exec(tag);
      if (heading) {
        let text = this.inline(el).replace(/\n/g, " ").trim();
        const bold = /^\*\*(.*)\*\*$/.exec(text);
        if (bold && !bold[1].includes("**")) text = bold[1].trim();
        if (text) out.push(`${"#".repeat(Number(heading[1]))} ${text}`);
      } else if (tag === "ul" || tag === "ol") {
        const lines = this.list(el, 0);
        if (lines.length) out.push(lines.join("\n"));
      } else if (tag === "table") {
        const table = this.table(el);
        if (table) out.push(table);
      } else if (tag === "pre") {
        const text = (el.textContent ?? "").replace(/\r/g, "").replace(/\n+$/, "");
        if (text.trim()) out.push("```\n" + text + "\n```");
      } else if (tag === "blockquote") {
        const inner = this.blocks(el).join("\n\n");
        if (inner) out.push(inner.split("\n").map((l) => (l ? `> ${l}` : ">")).join("\n"));
      } else if (tag === "hr") {
        out.push("---");
      } else if (el instanceof SimpleElement ? el.hasInside(STRUCTURE) : el.querySelector(BLOCK_SELECTOR)) {
        out.push(...this.blocks(el));
      } else {
        // Its inline text is its children's between two line feeds, which tidying drops again.
        const block = tidyLines(this.children(el));
        if (block) out.push(block);
      }
    }
    flush();
    return out;
  }

  private list(el: Element, depth: number): string[] {
    const ordered = el.tagName.toLowerCase() === "ol";
    const start = Number.parseInt(el.getAttribute("start") ?? "", 10);
    let n = Number.isFinite(start) ? start : 1;
    const lines: string[] = [];
    for (const item of Array.from(el.children)) {
      if (item.tagName.toLowerCase() !== "li") continue;
      const marker = ordered ? `${n++}.` : "-";
      const text = oneLine(Array.from(item.childNodes, (c) => this.inline(c, true)).join(""));
      if (text) lines.push(`${"  ".repeat(depth)}${marker} ${text}`);
      for (const nested of Array.from(item.querySelectorAll("ul, ol"))) {
        // Only lists of this item, not lists inside those lists.
        if (nested.parentElement?.closest("li") === item) lines.push(...this.list(nested, depth + 1));
      }
    }
    return lines;
  }

  private table(el: Element): string {
    const rows = Array.from(el.querySelectorAll("tr"))
      .filter((tr) => tr.closest("table") === el)
      .map((tr) =>
        Array.from(tr.children)
          .filter((c) => /^t[dh]$/i.test(c.tagName))
          .map((c) => oneLine(this.inline(c)).replace(/\|/g, "\\|")),
      )
      .filter((cells) => cells.some(Boolean));
    if (rows.length === 0) return "";
    const width = Math.max(...rows.map((r) => r.length));
    const line = (cells: string[]) => `| ${[...cells, ...Array(width - cells.length).fill("")].join(" | ")} |`;
    return [line(rows[0]), line(Array(width).fill("---")), ...rows.slice(1).map(line)].join("\n");
  }
}

// One inert document, reused for every text: a deck of 100,000 cards converts 200,000 sides, and
// making a new document for each costs several times the parsing itself, in time and in memory
// waiting to be collected. Like a parsed document it has no window, so nothing in it loads or
// runs. Its root element's content is replaced, which parses the text as a whole document is
// parsed (head and body included); it is emptied again after each use.
let scratch: Document | null = null;
let scratchBusy = false;

// Whether simple text is read without a document; tests turn it off to compare the two ways.
let quickPath = true;
export function useQuickPath(on: boolean): void {
  quickPath = on;
}

// A simple body holds only the elements its reader knows, each with the few members the converter
// asks of those.
function convertBody(body: Element | SimpleElement | null, options: HtmlToMarkdownOptions): HtmlToMarkdownResult {
  const converter = new Converter(options);
  const blocks = body ? converter.blocks(body as Element) : [];
  const markdown = blocks
    .join(options.compact ? "\n" : "\n\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
  return { markdown, pictures: converter.pictures };
}

export function htmlToMarkdown(html: string, options: HtmlToMarkdownOptions = {}): HtmlToMarkdownResult {
  if (!html.trim()) return { markdown: "", pictures: 0 };
  const simple = quickPath ? simpleBody(html) : null;
  if (simple) return convertBody(simple, options);
  // A conversion started from inside another (from a link rewrite) gets a document of its own.
  if (scratchBusy) return convertAlone(html, options);
  let doc: Document;
  try {
    scratch ??= document.implementation.createHTMLDocument("");
    doc = scratch;
    doc.documentElement.innerHTML = html;
  } catch {
    return convertAlone(html, options);
  }
  scratchBusy = true;
  try {
    return convertBody(doc.body, options);
  } finally {
    doc.documentElement.textContent = "";
    scratchBusy = false;
  }
}

function convertAlone(html: string, options: HtmlToMarkdownOptions): HtmlToMarkdownResult {
  let doc: Document;
  try {
    doc = new DOMParser().parseFromString(html, "text/html");
  } catch {
    return { markdown: html.replace(/<[^>]*>/g, "").trim(), pictures: 0 };
  }
  return convertBody(doc.body, options);
}
