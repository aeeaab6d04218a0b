// Markdown as a Word document: a small WordprocessingML package written by hand and zipped. It covers
// the Markdown the application writes itself (headings, paragraphs, lists with task boxes, quotes,
// fenced code, rules, pipe tables; bold, italic, code, links and wikilinks inline). Elements are
// written in the order the schema requires, which Word insists on.
import { strToU8, zipSync } from "fflate";

export interface DocxOptions {
  title?: string;
  footer?: string;
}

const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';
const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const TABLE_WIDTH = 9026;

// Control characters Word refuses are removed; markup characters become references.
export function escapeXml(text: string): string {
  return text
    .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

interface Run {
  text: string;
  bold?: boolean;
  italic?: boolean;
  code?: boolean;
}

interface ParagraphLook {
  bold?: boolean;
  size?: number;
}

const INLINE = /\[\[([^\]\n]+)\]\]|\[([^\]\n]*)\]\((https?:\/\/[^)\s]+)\)|\*\*(.+?)\*\*|`([^`]+)`|\*([^*]+?)\*(?![A-Za-z0-9_*])/g;
const WORDISH = /[A-Za-z0-9_*]/;

export function inlineRuns(text: string): Run[] {
  const runs: Run[] = [];
  const plain = (t: string) => {
    if (!t) return;
    const last = runs[runs.length - 1];
    if (last && !last.bold && !last.italic && !last.code) last.text += t;
    else runs.push({ text: t });
  };
  let at = 0;
  for (const m of text.matchAll(INLINE)) {
    const start = m.index ?? 0;
    plain(text.slice(at, start));
    at = start + m[0].length;
    if (m[1] !== undefined) {
      const shown = m[1].slice(m[1].lastIndexOf("|") + 1);
      plain(shown.slice(shown.lastIndexOf("/") + 1));
    } else if (m[3] !== undefined) {
      plain(m[2] === m[3] ? m[2] : `${m[2]} (${m[3]})`);
    } else if (m[4] !== undefined) {
      if (m[4]) runs.push({ text: m[4], bold: true });
    } else if (m[5] !== undefined) {
      runs.push({ text: m[5], code: true });
    } else if (m[6] !== undefined) {
      // An asterisk inside a word (2*3*4) is arithmetic, not emphasis.
      if (start > 0 && WORDISH.test(text[start - 1])) plain(m[0]);
      else runs.push({ text: m[6], italic: true });
    }
  }
  plain(text.slice(at));
  return runs.filter((r) => r.text !== "");
}

function runXml(run: Run, look: ParagraphLook = {}): string {
  let props = "";
  if (run.code) props += '<w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Consolas"/>';
  if (run.bold || look.bold) props += "<w:b/>";
  if (run.italic) props += "<w:i/>";
  if (look.size) props += `<w:sz w:val="${look.size}"/><w:szCs w:val="${look.size}"/>`;
  if (run.code) props += '<w:shd w:val="clear" w:color="auto" w:fill="F2F2F2"/>';
  return `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ""}<w:t xml:space="preserve">${escapeXml(run.text)}</w:t></w:r>`;
}

const runsXml = (text: string, look?: ParagraphLook) => inlineRuns(text).map((r) => runXml(r, look)).join("");

function paragraph(style: string | null, content: string, extraProps = ""): string {
  const props = (style ? `<w:pStyle w:val="${style}"/>` : "") + extraProps;
  return `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ""}${content}</w:p>`;
}

const FENCE = /^\s*```/;
const HEADING = /^(#{1,6})\s+(.*?)(?:\s+#+)?\s*$/;
const RULE = /^\s*([-*_])(?:\s*\1){2,}\s*$/;
const TABLE_ROW = /^\s*\|.*\|\s*$/;
const TABLE_SEPARATOR = /^\s*\|?\s*:?-{2,}:?\s*(?:\|\s*:?-{2,}:?\s*)*\|?\s*$/;
const QUOTE = /^ {0,3}>/;
const LIST_ITEM = /^([ \t]*)([-*+]|\d+[.)])\s+(?:\[([ xX])\]\s+)?(.*)$/;

const isTableStart = (lines: string[], i: number) => TABLE_ROW.test(lines[i]) && i + 1 < lines.length && TABLE_SEPARATOR.test(lines[i + 1]);
const startsBlock = (lines: string[], i: number) =>
  FENCE.test(lines[i]) || HEADING.test(lines[i]) || RULE.test(lines[i]) || isTableStart(lines, i) || QUOTE.test(lines[i]) || LIST_ITEM.test(lines[i]);

function cellsOf(line: string): string[] {
  return line
    .trim()
    .replace(/^\|/, "")
    .replace(/\|$/, "")
    .split("|")
    .map((c) => c.trim());
}

function table(rows: string[][]): string {
  const columns = rows[0].length;
  const width = Math.floor(TABLE_WIDTH / columns);
  const cell = (text: string, header: boolean) =>
    `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/>${header ? '<w:shd w:val="clear" w:color="auto" w:fill="EDEDED"/>' : ""}</w:tcPr>${paragraph(null, runsXml(text, header ? { bold: true } : {}))}</w:tc>`;
  const row = (cells: string[], header: boolean) => {
    const padded = Array.from({ length: columns }, (_, i) => cells[i] ?? "");
    return `<w:tr>${header ? "<w:trPr><w:tblHeader/></w:trPr>" : ""}${padded.map((c) => cell(c, header)).join("")}</w:tr>`;
  };
  return (
    '<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/></w:tblPr>' +
    `<w:tblGrid>${`<w:gridCol w:w="${width}"/>`.repeat(columns)}</w:tblGrid>` +
    row(rows[0], true) +
    rows.slice(1).map((r) => row(r, false)).join("") +
    "</w:tbl><w:p/>"
  );
}

// The body's blocks, and how many numbered runs they started.
function blocks(markdown: string): { xml: string[]; numberedRuns: number } {
  const lines = markdown.replace(/\r\n?/g, "\n").split("\n");
  const xml: string[] = [];
  let numberedRuns = 0;
  let currentRun: number | null = null;
  const block = (x: string) => {
    xml.push(x);
    currentRun = null;
  };
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (FENCE.test(line)) {
      i++;
      while (i < lines.length && !FENCE.test(lines[i])) {
        block(paragraph("CodeBlock", lines[i] ? runXml({ text: lines[i] }) : ""));
        i++;
      }
      i++;
      continue;
    }
    if (!line.trim()) {
      i++;
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      block(paragraph(`Heading${heading[1].length}`, runsXml(heading[2])));
      i++;
      continue;
    }
    if (RULE.test(line)) {
      block(paragraph(null, "", '<w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="999999"/></w:pBdr>'));
      i++;
      continue;
    }
    if (isTableStart(lines, i)) {
      const rows = [cellsOf(line)];
      i += 2;
      while (i < lines.length && TABLE_ROW.test(lines[i])) rows.push(cellsOf(lines[i++]));
      block(table(rows));
      continue;
    }
    if (QUOTE.test(line)) {
      const parts: string[] = [];
      while (i < lines.length && QUOTE.test(lines[i])) parts.push(lines[i++].replace(/^ {0,3}> ?/, ""));
      block(paragraph("Quote", runsXml(parts.join(" ").trim())));
      continue;
    }
    const item = LIST_ITEM.exec(line);
    if (item) {
      const level = Math.min(8, Math.floor(item[1].replace(/\t/g, "  ").length / 2));
      const numbered = /\d/.test(item[2]);
      if (numbered && currentRun === null) currentRun = 2 + numberedRuns++;
      const numId = numbered ? currentRun! : 1;
      const box = item[3] === undefined ? "" : runXml({ text: item[3] === " " ? "☐ " : "☑ " });
      xml.push(paragraph("ListParagraph", box + runsXml(item[4]), `<w:numPr><w:ilvl w:val="${level}"/><w:numId w:val="${numId}"/></w:numPr>`));
      i++;
      continue;
    }
    const parts = [line.trim()];
    i++;
    while (i < lines.length && lines[i].trim() && !startsBlock(lines, i)) parts.push(lines[i++].trim());
    block(paragraph(null, runsXml(parts.join(" "))));
  }
  return { xml, numberedRuns };
}

function documentXml(markdown: string, options: DocxOptions): { xml: string; numberedRuns: number } {
  const body = blocks(markdown);
  const firstLine = markdown.replace(/\r\n?/g, "\n").split("\n").find((l) => l.trim()) ?? "";
  const parts: string[] = [];
  if (options.title && !HEADING.test(firstLine)) parts.push(paragraph("Title", runXml({ text: options.title })));
  parts.push(...body.xml);
  const footer = options.footer?.trim();
  if (footer) parts.push(paragraph(null, runXml({ text: footer, italic: true }, { size: 18 }), '<w:spacing w:before="360"/>'));
  if (parts.length === 0) parts.push("<w:p/>");
  const section =
    '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>';
  return { xml: `${DECLARATION}<w:document ${W}><w:body>${parts.join("")}${section}</w:body></w:document>`, numberedRuns: body.numberedRuns };
}

function numberingXml(numberedRuns: number): string {
  const levels = (bullets: boolean) =>
    Array.from({ length: 9 }, (_, n) => {
      const format = bullets ? "bullet" : ["decimal", "lowerLetter", "lowerRoman"][n % 3];
      const text = bullets ? (n % 2 === 0 ? "•" : "–") : `%${n + 1}.`;
      const font = bullets ? '<w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/></w:rPr>' : "";
      return `<w:lvl w:ilvl="${n}"><w:start w:val="1"/><w:numFmt w:val="${format}"/><w:lvlText w:val="${text}"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="${720 + 360 * n}" w:hanging="360"/></w:pPr>${font}</w:lvl>`;
    }).join("");
  const abstract = (id: number) => `<w:abstractNum w:abstractNumId="${id}"><w:multiLevelType w:val="hybridMultilevel"/>${levels(id === 0)}</w:abstractNum>`;
  let instances = '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>';
  for (let id = 2; id <= numberedRuns + 1; id++)
    instances += `<w:num w:numId="${id}"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>`;
  return `${DECLARATION}<w:numbering ${W}>${abstract(0)}${abstract(1)}${instances}</w:numbering>`;
}

const HEADING_LOOKS: [number, number][] = [
  [32, 360],
  [28, 280],
  [24, 200],
  [22, 160],
  [22, 160],
  [22, 160],
];

function stylesXml(): string {
  const headings = HEADING_LOOKS.map(
    ([size, before], i) =>
      `<w:style w:type="paragraph" w:styleId="Heading${i + 1}"><w:name w:val="heading ${i + 1}"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/>` +
      `<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="${before}" w:after="80"/><w:outlineLvl w:val="${i}"/></w:pPr><w:rPr><w:b/><w:sz w:val="${size}"/><w:szCs w:val="${size}"/></w:rPr></w:style>`,
  ).join("");
  const border = (side: string) => `<w:${side} w:val="single" w:sz="4" w:space="0" w:color="auto"/>`;
  return (
    `${DECLARATION}<w:styles ${W}>` +
    '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:eastAsia="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/><w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-AU"/></w:rPr></w:rPrDefault>' +
    '<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>' +
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="10"/><w:pPr><w:spacing w:after="200"/></w:pPr><w:rPr><w:b/><w:sz w:val="40"/><w:szCs w:val="40"/></w:rPr></w:style>' +
    headings +
    '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="34"/><w:pPr><w:spacing w:after="40"/><w:contextualSpacing/></w:pPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="29"/><w:pPr><w:pBdr><w:left w:val="single" w:sz="12" w:space="8" w:color="999999"/></w:pBdr><w:ind w:left="567"/></w:pPr><w:rPr><w:i/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:customStyle="1" w:styleId="CodeBlock"><w:name w:val="Code Block"/><w:basedOn w:val="Normal"/><w:pPr><w:shd w:val="clear" w:color="auto" w:fill="F2F2F2"/><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Consolas"/><w:sz w:val="20"/><w:szCs w:val="20"/></w:rPr></w:style>' +
    '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>' +
    '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/><w:uiPriority w:val="39"/><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>' +
    `<w:tblPr><w:tblBorders>${["top", "left", "bottom", "right", "insideH", "insideV"].map(border).join("")}</w:tblBorders></w:tblPr></w:style>` +
    "</w:styles>"
  );
}

const CONTENT_TYPES =
  `${DECLARATION}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
  '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
  '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>' +
  '<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>' +
  '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>' +
  '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>';

const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const PACKAGE_RELS =
  `${DECLARATION}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
  `<Relationship Id="rId1" Type="${REL}/officeDocument" Target="word/document.xml"/>` +
  '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>' +
  `<Relationship Id="rId3" Type="${REL}/extended-properties" Target="docProps/app.xml"/></Relationships>`;
const DOCUMENT_RELS =
  `${DECLARATION}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
  `<Relationship Id="rId1" Type="${REL}/styles" Target="styles.xml"/><Relationship Id="rId2" Type="${REL}/numbering" Target="numbering.xml"/></Relationships>`;
const APP_PROPS = `${DECLARATION}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><Application>Tuvora</Application></Properties>`;

function coreProps(title: string, date: Date): string {
  const when = date.toISOString().replace(/\.\d{3}Z$/, "Z");
  return (
    `${DECLARATION}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">` +
    `<dc:title>${escapeXml(title)}</dc:title><dc:creator>Tuvora</dc:creator><cp:lastModifiedBy>Tuvora</cp:lastModifiedBy>` +
    `<dcterms:created xsi:type="dcterms:W3CDTF">${when}</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">${when}</dcterms:modified></cp:coreProperties>`
  );
}

export function markdownToDocx(markdown: string, options: DocxOptions = {}, date: Date = new Date()): Uint8Array {
  const document = documentXml(markdown, options);
  return zipSync({
    "[Content_Types].xml": strToU8(CONTENT_TYPES),
    "_rels/.rels": strToU8(PACKAGE_RELS),
    "docProps/core.xml": strToU8(coreProps(options.title || "Notes", date)),
    "docProps/app.xml": strToU8(APP_PROPS),
    "word/document.xml": strToU8(document.xml),
    "word/_rels/document.xml.rels": strToU8(DOCUMENT_RELS),
    "word/styles.xml": strToU8(stylesXml()),
    "word/numbering.xml": strToU8(numberingXml(document.numberedRuns)),
  });
}
