// The quick way through HTML that is plain text or simple markup, as most flash-card sides and
// fields are: a deck of 100,000 cards has 200,000 sides, and parsing each into a document costs far
// more than reading it here. Only text that the HTML parser would turn into exactly the nesting it
// is written in is read: a few inline and block elements, closed in order, with plain attributes and
// the common character references. Anything else (other elements, an end tag that is not the open
// element's, comments, other references, a NUL, very long text) gives null and the text goes
// through a document as before, so what comes out is the same either way.

// Elements read here: none of them closes another when it opens, none is closed by another.
const CONTAINERS = new Set(["div", "span", "b", "strong", "i", "em", "u", "s", "strike", "small", "big", "font", "sub", "sup"]);
const VOID = new Set(["br", "img", "hr"]);
const NAMED: Record<string, string> = { nbsp: "\u00a0", amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };
const REFERENCE = /&(?:([a-z]+);|#([0-9]{1,7});|#[xX]([0-9a-fA-F]{1,6});)/y;
const TAG_NAME = /[a-zA-Z][a-zA-Z0-9]*/y;
const ATTRIBUTE_NAME = /[a-zA-Z_:][-a-zA-Z0-9_:.]*/y;
const UNQUOTED = /[^\t\n\f\r >"'<=`&]+/y;
const SPACE = /[\t\n\f\r ]*/y;
// Text longer than this may be kept as several text nodes by the program's parser.
const MOST_CHARS = 50_000;
const MOST_DEPTH = 64;

export class SimpleText {
  readonly nodeType = 3;
  readonly childNodes: readonly SimpleNode[] = [];
  constructor(public nodeValue: string) {}
  get textContent(): string {
    return this.nodeValue;
  }
}

export class SimpleElement {
  readonly nodeType = 1;
  readonly childNodes: SimpleNode[] = [];
  constructor(
    readonly tagName: string,
    private readonly pairs: readonly [string, string][] = [],
  ) {}
  // The first attribute of a name wins, as in a parsed document.
  getAttribute(name: string): string | null {
    for (const [n, v] of this.pairs) if (n === name) return v;
    return null;
  }
  get textContent(): string {
    return this.childNodes.map((c) => c.textContent).join("");
  }
  // Whether an element below this one has one of the names.
  hasInside(names: ReadonlySet<string>): boolean {
    return this.childNodes.some((c) => c instanceof SimpleElement && (names.has(c.tagName) || c.hasInside(names)));
  }
}

export type SimpleNode = SimpleText | SimpleElement;

// The character a reference at `at` stands for and where it ends, or null for one not read here.
function reference(html: string, at: number): [string, number] | null {
  REFERENCE.lastIndex = at;
  const m = REFERENCE.exec(html);
  if (!m) return null;
  if (m[1] !== undefined) return Object.hasOwn(NAMED, m[1]) ? [NAMED[m[1]]!, REFERENCE.lastIndex] : null;
  const code = m[2] !== undefined ? Number.parseInt(m[2], 10) : Number.parseInt(m[3]!, 16);
  // Control characters, C1 codes (read as other characters), surrogates and NUL are left to the parser.
  const plain = code === 9 || code === 10 || (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code < 0xd800) || (code >= 0xe000 && code <= 0x10ffff);
  return plain ? [String.fromCodePoint(code), REFERENCE.lastIndex] : null;
}

// The body the HTML parser would build from `html`, or null when the text is not simple.
export function simpleBody(source: string): SimpleElement | null {
  if (source.length > MOST_CHARS || source.includes("\u0000")) return null;
  const html = source.includes("\r") ? source.replace(/\r\n?/g, "\n") : source;
  const body = new SimpleElement("body");
  const open: SimpleElement[] = [body];
  let text = "";
  // Until something other than white space comes, white space is dropped (it is before the body).
  let started = false;
  const flush = () => {
    if (text) open[open.length - 1]!.childNodes.push(new SimpleText(text));
    text = "";
  };
  const addText = (chars: string) => {
    if (!started) {
      chars = chars.replace(/^[\t\n\f ]+/, "");
      if (!chars) return;
      started = true;
    }
    text += chars;
  };
  let at = 0;
  while (at < html.length) {
    const lt = html.indexOf("<", at);
    const amp = html.indexOf("&", at);
    const next = lt < 0 ? amp : amp < 0 ? lt : Math.min(lt, amp);
    if (next < 0) {
      addText(html.slice(at));
      break;
    }
    if (next > at) addText(html.slice(at, next));
    at = next;
    if (next === amp) {
      const ref = reference(html, at);
      if (!ref) return null;
      addText(ref[0]);
      at = ref[1];
      continue;
    }
    const closing = html[at + 1] === "/";
    TAG_NAME.lastIndex = at + (closing ? 2 : 1);
    const name = TAG_NAME.exec(html)?.[0].toLowerCase();
    if (!name || !(CONTAINERS.has(name) || VOID.has(name))) return null;
    at = TAG_NAME.lastIndex;
    if (closing) {
      SPACE.lastIndex = at;
      SPACE.exec(html);
      at = SPACE.lastIndex;
      if (html[at] !== ">" || open.length < 2 || open[open.length - 1]!.tagName !== name) return null;
      flush();
      open.pop();
      at++;
      continue;
    }
    const attributes: [string, string][] = [];
    let selfClosing = false;
    for (;;) {
      SPACE.lastIndex = at;
      const gap = SPACE.exec(html)![0].length;
      at = SPACE.lastIndex;
      if (html[at] === ">") break;
      if (html.startsWith("/>", at)) {
        selfClosing = true;
        at++;
        break;
      }
      // Attributes are set apart by white space.
      if (gap === 0) return null;
      ATTRIBUTE_NAME.lastIndex = at;
      const attribute = ATTRIBUTE_NAME.exec(html)?.[0].toLowerCase();
      if (!attribute) return null;
      at = ATTRIBUTE_NAME.lastIndex;
      SPACE.lastIndex = at;
      SPACE.exec(html);
      let value = "";
      if (html[SPACE.lastIndex] === "=") {
        SPACE.lastIndex++;
        SPACE.exec(html);
        at = SPACE.lastIndex;
        const quote = html[at];
        if (quote === '"' || quote === "'") {
          const end = html.indexOf(quote, at + 1);
          if (end < 0) return null;
          value = html.slice(at + 1, end);
          if (value.includes("&")) return null;
          at = end + 1;
        } else {
          UNQUOTED.lastIndex = at;
          const m = UNQUOTED.exec(html);
          if (!m) return null;
          value = m[0];
          at = UNQUOTED.lastIndex;
          // A value running into a character the parser takes as part of it is left to the parser.
          if (html[at] !== ">" && !/[\t\n\f ]/.test(html[at] ?? "")) return null;
        }
      }
      attributes.push([attribute, value]);
    }
    if (html[at] !== ">") return null;
    at++;
    if (selfClosing && !VOID.has(name)) return null;
    flush();
    started = true;
    const element = new SimpleElement(name, attributes);
    open[open.length - 1]!.childNodes.push(element);
    if (!VOID.has(name)) {
      if (open.length > MOST_DEPTH) return null;
      open.push(element);
    }
  }
  flush();
  return body;
}
