import { describe, expect, it } from "vitest";
import { strFromU8, unzipSync } from "fflate";
import { extractText } from "../extract";
import { officeConvert } from "../testing";
import { markdownToDocx } from "./index";

const WHEN = new Date("2026-03-04T05:06:07.890Z");
const parts = (md: string, options = {}) => Object.entries(unzipSync(markdownToDocx(md, options, WHEN))).map(([name, b]) => [name, strFromU8(b)] as const);
const part = (md: string, name: string, options = {}) => parts(md, options).find(([n]) => n === name)![1];
const body = (md: string, options = {}) => part(md, "word/document.xml", options);
const numIds = (xml: string) => [...xml.matchAll(/<w:numId w:val="(\d+)"\/>/g)].map((m) => Number(m[1]));

describe("markdownToDocx", () => {
  it("writes the eight parts in order, each with the declaration and no line breaks", () => {
    const all = parts("# Hi", { title: "My notes" });
    expect(all.map(([n]) => n)).toEqual([
      "[Content_Types].xml",
      "_rels/.rels",
      "docProps/core.xml",
      "docProps/app.xml",
      "word/document.xml",
      "word/_rels/document.xml.rels",
      "word/styles.xml",
      "word/numbering.xml",
    ]);
    for (const [, xml] of all) {
      expect(xml.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>')).toBe(true);
      expect(xml).not.toContain("\n");
    }
    const core = all[2][1];
    expect(core).toContain("<dc:title>My notes</dc:title>");
    expect(core).toContain('<dcterms:created xsi:type="dcterms:W3CDTF">2026-03-04T05:06:07Z</dcterms:created>');
    expect(part("x", "docProps/core.xml")).toContain("<dc:title>Notes</dc:title>");
  });

  it.each([
    ["a leading heading gets no title paragraph", "# Week 3\n\ntext", { title: "T" }, ['<w:pStyle w:val="Heading1"/>'], ['w:val="Title"']],
    ["a title before other text", "text", { title: "T" }, ['<w:p><w:pPr><w:pStyle w:val="Title"/></w:pPr><w:r><w:t xml:space="preserve">T</w:t></w:r></w:p>'], []],
    ["a ticked box with a capital X", "- [X] done\n- [ ] todo", {}, ["☑ ", "☐ "], []],
    ["escaping and the NUL removed", "Fish & <chips>\u0000 \"now\"", {}, ["Fish &amp; &lt;chips&gt; &quot;now&quot;"], ["\u0000"]],
    ["inline marks", "**bold** and *it* and `co*de` and 2*3*4 [[folder/Note|Shown]] [site](https://a.org)", {}, ["<w:b/>", "<w:i/>", '<w:rFonts w:ascii="Consolas"', "2*3*4", "Shown", "site (https://a.org)"], ["[["]],
    ["a footer in small italics", "x", { footer: "  Made by Tuvora  " }, ['<w:spacing w:before="360"/></w:pPr><w:r><w:rPr><w:i/><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr><w:t xml:space="preserve">Made by Tuvora</w:t>'], []],
    ["an empty text gets one empty paragraph", "", {}, ["<w:body><w:p/><w:sectPr>"], []],
    ["code keeps its lines", "```js\nlet a = 1 < 2;\n\n```", {}, ['<w:pStyle w:val="CodeBlock"/></w:pPr><w:r><w:t xml:space="preserve">let a = 1 &lt; 2;</w:t>'], ["```"]],
    ["a quote joins its lines", "> one\n>two", {}, ['<w:pStyle w:val="Quote"/></w:pPr><w:r><w:t xml:space="preserve">one two</w:t>'], []],
    ["a rule is a bordered empty paragraph", "a\n\n- - -\n", {}, ['<w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="999999"/></w:pBdr>'], []],
    ["a paragraph joins its lines", "one\n  two\n# H", {}, ['<w:t xml:space="preserve">one two</w:t>'], []],
  ])("%s", (_what, md, options, present, absent) => {
    const xml = body(md, options);
    for (const p of present) expect(xml).toContain(p);
    for (const a of absent) expect(xml).not.toContain(a);
  });

  it("restarts numbering after a paragraph and continues over a blank line or bullets", () => {
    const xml = body("1. a\n2. b\n\n3. c\n- bullet\n4. d\n\nBreak\n\n1. e\n   1. nested");
    expect(numIds(xml)).toEqual([2, 2, 2, 1, 2, 3, 3]);
    expect(xml).toContain('<w:ilvl w:val="1"/><w:numId w:val="3"/>');
    const numbering = part("1. a\n\nBreak\n\n1. e", "word/numbering.xml");
    expect(numbering).toContain('<w:num w:numId="3"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>');
    expect(numbering).not.toContain('w:numId="4"');
    expect(numbering).toContain('<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2."/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="1080" w:hanging="360"/>');
    expect(numbering).toContain('<w:lvlText w:val="–"/>');
  });

  it("pads short table rows and shades the repeated header", () => {
    const xml = body("| A | B | C |\n|---|:--:|---|\n| 1 |\n| x | y | z |");
    expect(xml.match(/<w:gridCol w:w="3008"\/>/g)).toHaveLength(3);
    const rows = xml.match(/<w:tr>.*?<\/w:tr>/g)!;
    expect(rows).toHaveLength(3);
    expect(rows[0]).toContain("<w:trPr><w:tblHeader/></w:trPr>");
    expect(rows[0].match(/w:fill="EDEDED"/g)).toHaveLength(3);
    expect(rows[1].match(/<w:tc>/g)).toHaveLength(3);
    expect(xml).toContain("</w:tbl><w:p/>");
  });

  it("opens in LibreOffice, which turns it into a PDF with the words in it", async () => {
    const md = "# Cells\n\nThe *cell* divides & grows.\n\n1. Prophase\n2. Metaphase\n\n| Stage | Hours |\n|---|---|\n| G1 | 11 |\n\n> Quoted line\n";
    const { "notes.pdf": pdf } = officeConvert({ "notes.docx": markdownToDocx(md, { title: "Biology" }, WHEN) }, "pdf");
    const text = (await extractText(pdf, { name: "notes.pdf" })).text;
    for (const w of ["Cells", "divides & grows", "Prophase", "Metaphase", "Stage", "G1", "Quoted line"]) expect(text).toContain(w);
  }, 60_000);
});
