// Cleaning a page artifact before it is shown. The page is only ever shown in a sandboxed frame
// with every permission withheld; this cleaner is the second wall: nothing that runs, submits,
// loads from elsewhere or navigates survives it, and its own policy is the first thing in the head.

export const PAGE_POLICY = "default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:";

const DROPPED = new Set(
  [
    "script",
    "noscript",
    "template",
    "iframe",
    "frame",
    "frameset",
    "object",
    "embed",
    "applet",
    "portal",
    "form",
    "input",
    "button",
    "select",
    "option",
    "textarea",
    "link",
    "meta",
    "base",
    "audio",
    "video",
    "source",
    "track",
    "foreignObject",
    "animate",
    "set",
    "animateMotion",
    "animateTransform",
    "use",
  ].map((n) => n.toLowerCase()),
);

const URL_ATTRIBUTES = new Set([
  "href",
  "src",
  "xlink:href",
  "action",
  "formaction",
  "srcset",
  "background",
  "poster",
  "ping",
  "lowsrc",
  "dynsrc",
  "cite",
  "longdesc",
  "usemap",
  "manifest",
  "codebase",
  "archive",
]);

const PICTURE = /^data:image\/(?:png|jpeg|jpg|gif|webp);/i;
const DATA_URL = /data:/gi;
const OUTSIDE = /(?:https?:|file:|javascript:|vbscript:|\/\/)/i;
const REFERENCE = /\b(?:url|image|image-set|cross-fade|src)\(\s*(['"]?)([^'")]*)/gi;

const isPictureOrLocal = (target: string): boolean => {
  const t = target.trim();
  return t.startsWith("#") || PICTURE.test(t);
};

// Decodes CSS escapes. A decoded character that could change how the text is read (white space,
// angle brackets, quotes, a backslash or a control character) is written back as an escape.
export function decodeCssEscapes(css: string): string {
  return css.replace(/\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?|\\([\s\S])/g, (_, hex: string | undefined, ch: string | undefined) => {
    let code: number;
    if (hex !== undefined) {
      code = parseInt(hex, 16);
      if (code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) code = 0xfffd;
    } else {
      code = (ch as string).codePointAt(0) as number;
    }
    const decoded = String.fromCodePoint(code);
    if (/[\s<>"'\\\u0000-\u001f\u007f]/.test(decoded)) return `\\${code.toString(16)} `;
    return decoded;
  });
}

export function cleanCss(css: string): string {
  let out = decodeCssEscapes(css);
  out = out.replace(/@import[^;]*;?/gi, "");
  out = out.replace(/expression\s*\(/gi, "x(");
  out = out.replace(/-moz-binding/gi, "x");
  out = out.replace(/behavior\s*:/gi, "x:");
  out = out.replace(/(?:image-set|cross-fade|image|src)\s*\(/gi, "x(");
  out = out.replace(/url\(\s*(['"]?)([^'")]*)\1\s*\)/gi, (whole, _q: string, target: string) => (isPictureOrLocal(target) ? whole : "none"));
  out = out.replace(/url\(/gi, (m, offset: number) => {
    const rest = out.slice(offset + m.length).replace(/^\s*['"]?/, "");
    return isPictureOrLocal(rest.split(/['")]/)[0] ?? "") ? m : "x(";
  });
  return out;
}

// Whether a value holds a data URL other than an inline picture.
const foreignData = (value: string): boolean => {
  for (const m of value.matchAll(DATA_URL)) if (!PICTURE.test(value.slice(m.index))) return true;
  return false;
};

const SAFE_NAMES = new Set(["alt", "title", "lang", "dir", "class", "id", "role"]);

function attributeUnsafe(name: string, value: string): boolean {
  const decoded = decodeCssEscapes(value);
  for (const v of [value, decoded]) {
    if (OUTSIDE.test(v) || foreignData(v)) return true;
  }
  if (SAFE_NAMES.has(name) || name.startsWith("aria-") || name.startsWith("data-")) return false;
  for (const v of [value, decoded]) {
    for (const m of v.matchAll(REFERENCE)) if (!isPictureOrLocal(m[2])) return true;
  }
  return false;
}

function cleanElement(el: Element): void {
  for (const attr of [...el.attributes]) {
    const name = attr.name.toLowerCase();
    const value = attr.value;
    let drop = false;
    if (name.startsWith("on") || name === "srcdoc" || name === "formaction" || name === "http-equiv") drop = true;
    else if (name === "style") {
      el.setAttribute(attr.name, cleanCss(value));
      continue;
    } else if (URL_ATTRIBUTES.has(name)) {
      const keep = (name === "src" && PICTURE.test(value.trim())) || ((name === "href" || name === "xlink:href") && value.trim().startsWith("#"));
      drop = !keep;
    } else drop = attributeUnsafe(name, value);
    if (drop) el.removeAttribute(attr.name);
  }
  if (el.localName.toLowerCase() === "a") el.removeAttribute("target");
  if (el.localName.toLowerCase() === "style") el.textContent = cleanCss(el.textContent ?? "");
}

// The page as it may be shown: "<!doctype html>" and the cleaned document, its policy first.
export function cleanPage(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const el of [...doc.querySelectorAll("*")]) {
    if (DROPPED.has(el.localName.toLowerCase())) el.remove();
  }
  for (const el of doc.querySelectorAll("*")) cleanElement(el);
  const head = doc.head ?? doc.documentElement.insertBefore(doc.createElement("head"), doc.body);
  const policy = doc.createElement("meta");
  policy.setAttribute("http-equiv", "Content-Security-Policy");
  policy.setAttribute("content", PAGE_POLICY);
  const charset = doc.createElement("meta");
  charset.setAttribute("charset", "utf-8");
  head.insertBefore(policy, head.firstChild);
  head.insertBefore(charset, head.firstChild);
  return `<!doctype html>${doc.documentElement.outerHTML}`;
}
