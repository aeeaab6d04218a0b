// The preview sanitiser's output read back as a browser reads it: pages through parse5 (a conformant
// HTML parser) and style sheets through a CSS tokenizer that follows the CSS syntax rules. Crafted
// inputs and seeded random documents must come out with nothing active and nothing loaded from outside.
// usage: node reparse.test.mjs PAGE_TOOL   (TUVORA_FUZZ_COUNT sets the number of random inputs)
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../web/package.json"));
const { parse } = require("parse5");
const tool = process.argv[2];
if (!tool) throw new Error("usage: node reparse.test.mjs PAGE_TOOL");
const fuzzCount = Number(process.env.TUVORA_FUZZ_COUNT ?? 1500);

function run(items) {
  const out = execFileSync(tool, { input: JSON.stringify(items), maxBuffer: 1 << 30 });
  return JSON.parse(out.toString("utf8"));
}

// ---- CSS, tokenized as a browser does ----

const isHex = (c) => /^[0-9a-fA-F]$/.test(c);
const isWs = (c) => c === " " || c === "\t" || c === "\n";
const isNameStart = (c) => c !== undefined && (/^[A-Za-z_]$/.test(c) || c.codePointAt(0) >= 0x80);
const isName = (c) => isNameStart(c) || (c !== undefined && /^[0-9-]$/.test(c));
const validEscape = (a, b) => a === "\\" && b !== "\n" && b !== undefined;

export function cssTokens(text) {
  const s = [...text.replace(/\r\n?|\f/g, "\n").replace(/\0/g, "\uFFFD")];
  let i = 0;
  const tokens = [];
  const escape = () => {
    // After the backslash.
    let c = s[i++];
    if (c === undefined) return "\uFFFD";
    if (isHex(c)) {
      let hex = c;
      while (hex.length < 6 && isHex(s[i])) hex += s[i++];
      if (isWs(s[i])) i++;
      const v = parseInt(hex, 16);
      return v === 0 || (v >= 0xd800 && v <= 0xdfff) || v > 0x10ffff ? "\uFFFD" : String.fromCodePoint(v);
    }
    return c;
  };
  const startsIdent = (a, b, c) =>
    a === "-" ? isNameStart(b) || b === "-" || validEscape(b, c) : isNameStart(a) || validEscape(a, b);
  const name = () => {
    let out = "";
    for (;;) {
      if (isName(s[i])) out += s[i++];
      else if (validEscape(s[i], s[i + 1])) {
        i++;
        out += escape();
      } else return out;
    }
  };
  const string = (q) => {
    let out = "";
    for (;;) {
      const c = s[i];
      if (c === undefined) return { type: "string", value: out };
      if (c === q) {
        i++;
        return { type: "string", value: out };
      }
      if (c === "\n") return { type: "bad-string" };
      i++;
      if (c === "\\") {
        if (s[i] === undefined) continue;
        if (s[i] === "\n") {
          i++;
          continue;
        }
        out += escape();
      } else out += c;
    }
  };
  const badUrlRest = () => {
    while (i < s.length && s[i] !== ")") {
      if (validEscape(s[i], s[i + 1])) {
        i++;
        escape();
      } else i++;
    }
    i++;
  };
  const url = () => {
    let out = "";
    while (isWs(s[i])) i++;
    for (;;) {
      const c = s[i];
      if (c === undefined) return { type: "url", value: out };
      if (c === ")") {
        i++;
        return { type: "url", value: out };
      }
      if (isWs(c)) {
        while (isWs(s[i])) i++;
        if (s[i] === ")" || s[i] === undefined) continue;
        badUrlRest();
        return { type: "bad-url" };
      }
      if (c === '"' || c === "'" || c === "(" || /[\x00-\x08\x0b\x0e-\x1f\x7f]/.test(c)) {
        badUrlRest();
        return { type: "bad-url" };
      }
      if (c === "\\") {
        if (validEscape(c, s[i + 1])) {
          i++;
          out += escape();
        } else {
          badUrlRest();
          return { type: "bad-url" };
        }
        continue;
      }
      out += c;
      i++;
    }
  };
  const identLike = () => {
    const n = name();
    if (n.toLowerCase() === "url" && s[i] === "(") {
      i++;
      while (isWs(s[i]) && isWs(s[i + 1])) i++;
      const a = s[i];
      const b = s[i + 1];
      if (a === '"' || a === "'" || (isWs(a) && (b === '"' || b === "'"))) return { type: "function", value: n };
      return url();
    }
    if (s[i] === "(") {
      i++;
      return { type: "function", value: n };
    }
    return { type: "ident", value: n };
  };
  while (i < s.length) {
    const c = s[i];
    if (c === "/" && s[i + 1] === "*") {
      const end = s.indexOf("*", i + 2);
      let j = i + 2;
      while (j < s.length && !(s[j] === "*" && s[j + 1] === "/")) j++;
      i = j + 2;
      void end;
      continue;
    }
    if (isWs(c)) {
      while (isWs(s[i])) i++;
      tokens.push({ type: "ws" });
    } else if (c === '"' || c === "'") {
      i++;
      tokens.push(string(c));
    } else if (/[0-9]/.test(c) || ((c === "+" || c === "-" || c === ".") && /[0-9]/.test(s[i + 1] === "." ? s[i + 2] : s[i + 1]))) {
      i++;
      while (/[0-9.]/.test(s[i] ?? "")) i++;
      if (startsIdent(s[i], s[i + 1], s[i + 2])) name();
      tokens.push({ type: "number" });
    } else if (c === "-" && s[i + 1] === "-" && s[i + 2] === ">") {
      i += 3;
      tokens.push({ type: "cdc" });
    } else if (c === "<" && s[i + 1] === "!" && s[i + 2] === "-" && s[i + 3] === "-") {
      i += 4;
      tokens.push({ type: "cdo" });
    } else if (c === "@") {
      i++;
      if (startsIdent(s[i], s[i + 1], s[i + 2])) tokens.push({ type: "at", value: name() });
      else tokens.push({ type: "delim", value: "@" });
    } else if (startsIdent(c, s[i + 1], s[i + 2])) {
      tokens.push(identLike());
    } else if (c === "(" || c === ")" || c === "{" || c === "}" || c === "[" || c === "]" || c === ";" || c === "," || c === ":") {
      i++;
      tokens.push({ type: c });
    } else {
      i++;
      tokens.push({ type: "delim", value: c });
    }
  }
  return tokens;
}

// A reference the sanitiser may leave: an inlined attachment picture or a kept data picture.
// A data picture holds its bytes, so whatever its payload says, it loads nothing.
const keptAddress = (v) => /^\x01\d+\x01$/.test(v) || /^data:image\/(png|gif|jpeg|webp)[;,]/i.test(v.trim());

export function cssProblems(text) {
  const problems = [];
  const stack = [];
  const tokens = cssTokens(text);
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.type === "at" && t.value.toLowerCase() === "import") problems.push("@import");
    if (t.type === "url" && !keptAddress(t.value)) problems.push(`url(${t.value})`);
    if (t.type === "function") {
      const fn = t.value.toLowerCase();
      stack.push(fn);
      if (fn === "url") {
        let j = k + 1;
        while (tokens[j]?.type === "ws") j++;
        if (tokens[j]?.type === "string" && !keptAddress(tokens[j].value)) problems.push(`url("${tokens[j].value}")`);
      }
    } else if (t.type === "(") stack.push("(");
    else if (t.type === ")") stack.pop();
    else if (t.type === "string" && stack.at(-1)?.endsWith("image-set") && !keptAddress(t.value))
      problems.push(`image-set("${t.value}")`);
  }
  return problems;
}

// ---- HTML, parsed as a browser does ----

const implied = new Set(["html", "head", "body", "tbody", "tr", "colgroup", "p", "br"]);
const active = new Set(["script", "iframe", "frame", "frameset", "object", "embed", "applet", "base", "meta", "link", "svg", "math", "template", "portal", "form"]);
const folded = (v) => v.replace(/[\x00-\x20\x7f-\x9f\s]/g, "").toLowerCase();

export function pageProblems(page, kept) {
  const problems = [];
  const allowed = new Set([...implied, ...kept, ...(kept.includes("image") ? ["img"] : [])]);
  const visit = (node, inHead) => {
    for (const child of node.childNodes ?? []) {
      if (!child.tagName) continue;
      const name = child.tagName;
      if (name === "style") {
        if (!inHead) problems.push("style in the body");
        problems.push(...cssProblems(child.childNodes.map((n) => n.value ?? "").join("")));
      } else {
        if (active.has(name)) problems.push(`<${name}>`);
        if (!allowed.has(name)) problems.push(`<${name}> from text`);
      }
      for (const a of child.attrs ?? []) {
        if (a.name.startsWith("on")) problems.push(`${name}[${a.name}]`);
        // A style value is CSS, where such words load nothing; the CSS checker reads it instead.
        if (a.name === "style") problems.push(...cssProblems(a.value));
        else if (/(javascript|vbscript):|data:text\/html/.test(folded(a.value))) problems.push(`${name}[${a.name}=${a.value}]`);
      }
      visit(child.content ?? child, inHead || name === "head");
    }
  };
  visit(parse(page), false);
  return problems;
}

// ---- Inputs ----

// The crafted inputs are shared with the native test that renders them in a web view.
const crafted = JSON.parse(readFileSync(join(here, "../fixtures/quicklook/crafted.json"), "utf8"));
const img = "img src=x onerror=alert(1)>";

function rng(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const htmlPieces = ["<", ">", "</", "<!--", "-->", "<!", "<?", "/", "=", "\"", "'", " ", "\n", "&", "&lt;", "&#60;", "img", "svg", "math", "select", "table", "td", "a", "p", "div", "textarea", "xmp", "plaintext", "noembed", "noscript", "iframe", "style", "script", "title", "template", "body", "head", "meta", "onerror", "onload", "src", "href", "style=", "x", "alert(1)", "javascript:", "#a", "Attachment1.png", "image-set(", "url(", "http://h/", "@import", "{", "}", ";", "\\"];
const cssPieces = ["url(", "URL(", "image-set(", "-webkit-image-set(", "type(", "(", ")", "\"", "'", "\\", "\n", "\r", "\f", " ", "/*", "*/", "@import", "@impo", "rt", ";", "{", "}", ":", ",", "http://h/x", "//h/x", "/\\h", "\\/h", "ipc:x", "x.png", "Attachment1.png", "data:image/png;base64,AAAA", "data:text/html,x", "\\68 ttp:", "\\72", "u", "rl", "a", "content", "background", "</style>", "1x"];
function random(pieces, next, max) {
  let out = "";
  const n = 1 + Math.floor(next() * max);
  for (let k = 0; k < n; k++) out += pieces[Math.floor(next() * pieces.length)];
  return out;
}

// ---- Tests ----

test("crafted documents come out with nothing active and nothing loaded from outside", () => {
  const results = run(crafted.map((html) => ({ html })));
  crafted.forEach((html, k) => {
    assert.deepEqual(pageProblems(results[k].page, results[k].kept), [], `input: ${JSON.stringify(html)}\npage: ${results[k].page}`);
  });
});

test("the checkers see what an unsanitised page would run or load", () => {
  assert.notDeepEqual(pageProblems(`<p><${img}</p>`, ["p"]), []);
  assert.notDeepEqual(pageProblems("<p>x</p><style>a{b:image-set('http://h/' 1x)}</style>", ["p"]), []);
  assert.deepEqual(cssProblems("@\\69mport 'x.css';"), ["@import"]);
  assert.deepEqual(cssProblems("a{b:u\\72l(http://h/)}"), ["url(http://h/)"]);
  assert.deepEqual(cssProblems("a{b:url( 'http://h/' )}"), ['url("http://h/")']);
  assert.deepEqual(cssProblems('a{x:"\\\nb:image-set("http://h/" 1x)}'), []);
  assert.deepEqual(cssProblems('a{x:"\nb:image-set("http://h/" 1x)}'), ['image-set("http://h/")']);
});

test("random documents and style sheets pass the same checks", () => {
  const next = rng(Number(process.env.TUVORA_FUZZ_SEED ?? 20261216));
  const docs = Array.from({ length: fuzzCount }, () => random(htmlPieces, next, 40));
  const sheets = Array.from({ length: fuzzCount }, () => [random(cssPieces, next, 30), random(cssPieces, next, 30)]);
  const inlines = Array.from({ length: fuzzCount }, () => random(cssPieces, next, 30));
  const pages = run(docs.map((html) => ({ html })));
  docs.forEach((html, k) => {
    assert.deepEqual(pageProblems(pages[k].page, pages[k].kept), [], `input: ${JSON.stringify(html)}`);
  });
  const cleaned = run(sheets.map((s, k) => ({ sheets: s, inline: inlines[k] })));
  cleaned.forEach((c, k) => {
    assert.deepEqual(cssProblems(c.sheet), [], `sheets: ${JSON.stringify(sheets[k])}\nout: ${JSON.stringify(c.sheet)}`);
    assert.deepEqual(cssProblems(c.inline), [], `inline: ${JSON.stringify(inlines[k])}\nout: ${JSON.stringify(c.inline)}`);
  });
});
