import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { forgetExtractions } from "../extract";
import { notesPages, officeFixtures } from "../testing";
import {
  clampPage,
  deckText,
  documentPageCount,
  documentPageText,
  forgetOpenedDocuments,
  htmlText,
  openDocument,
  pageWithPictures,
  validPreview,
  withoutComments,
  type OpenedDocument,
} from "./open";

const PNG = "data:image/png;base64,iVBORw0KGgo=";
const preview = (over: Record<string, unknown> = {}) => ({
  kind: "slides",
  pages: ['<html><head><title>x</title><style>p{}</style></head><body><p>One\u00a0 slide</p><img src="\u00010\u0001"><img src="\u00017\u0001"></body></html>', "<p>Two</p>"],
  pictures: [PNG],
  width: 960,
  height: 540,
  labels: [],
  pdf: null,
  omitted: 2,
  ...over,
});

describe("viewer rules", () => {
  it("keeps comments inside fences and code spans only", () => {
    const md = "# T\n<!-- gone -->\nkeep `<!-- in code -->` here <!-- also\ngone -->\n```html\n<!-- kept -->\n```\nend";
    expect(withoutComments(md)).toBe("# T\n\nkeep `<!-- in code -->` here \n```html\n<!-- kept -->\n```\nend");
  });

  it.each([
    [0, 5, 1],
    [9, 5, 5],
    [3, 5, 3],
    [Number.NaN, 5, 1],
    [undefined, 5, 1],
    [2, null, 1],
  ])("page %s of %s is %s", (page, count, want) => {
    expect(clampPage(page, count)).toBe(want);
  });

  it("replaces picture markers, an unknown index by nothing", () => {
    expect(pageWithPictures('<img src="\u00010\u0001"><i style="background:url(\u00013\u0001)">', [PNG])).toBe(`<img src="${PNG}"><i style="background:url()">`);
  });

  it.each([
    ["a kind it does not know", { kind: "Slides" }],
    ["pages that are not texts", { pages: [1] }],
    ["a picture that is not a data address", { pictures: ["https://x.org/a.png"] }],
    ["a picture of a type it does not show", { pictures: ["data:image/svg+xml;base64,AAAA"] }],
  ])("refuses a preview with %s", (_what, over) => {
    expect(validPreview(preview(over))).toBeNull();
  });

  it("reads a page's text without its style, script and title", () => {
    expect(htmlText(preview().pages[0])).toBe("One slide");
  });
});

describe("openDocument", () => {
  const open = notesPages();
  let files: Record<string, Uint8Array>;
  beforeAll(() => {
    files = officeFixtures();
  }, 60_000);
  beforeEach(() => {
    forgetOpenedDocuments();
    forgetExtractions();
  });

  const opened = async (rel: string) => openDocument({ name: "given", path: rel });

  it("draws a PDF from its own bytes, with each page's text", async () => {
    const page = open();
    page.put("U/a.pdf", files["text.pdf"]);
    const doc = await opened("U/a.pdf");
    expect(doc).toMatchObject({ kind: "pages", pages: 3, via: "file" });
    expect(documentPageCount(doc)).toBe(3);
    expect(await documentPageText({ name: "", path: "U/a.pdf" }, 2)).toMatch(/^Lecture page 2/);
    expect(await documentPageText({ name: "", path: "U/a.pdf" }, 4)).toBeNull();
    expect(openDocument({ name: "", path: "U/a.pdf" })).toBe(openDocument({ name: "other", path: "U/a.pdf" }));
  });

  it("shows Markdown without comments, and a CSV as a sheet cut at 2,000 rows", async () => {
    const page = open();
    page.put("U/n.md", "<!-- hidden -->\n# Notes\n```\n<!-- shown -->\n```");
    expect(await opened("U/n.md")).toEqual({ kind: "text", markdown: "\n# Notes\n```\n<!-- shown -->\n```", truncated: false });
    page.put("U/rows.csv", ["a,b", ...Array.from({ length: 2499 }, (_, i) => `${i},x`)].join("\n"));
    const sheet = (await opened("U/rows.csv")) as Extract<OpenedDocument, { kind: "sheet" }>;
    expect(sheet.kind).toBe("sheet");
    expect(sheet.sheets[0].rows).toHaveLength(2000);
    expect(sheet.sheets[0].rows[1]).toEqual(["0", "x"]);
    page.put("U/empty.csv", "");
    expect(await opened("U/empty.csv")).toEqual({ kind: "none", why: "That file has no rows in it." });
  });

  it("gives both reasons with full stops when the preview and the conversion fail, and still offers the slides' words", async () => {
    const page = open();
    page.put("U/deck.pptx", files["deck.pptx"]);
    page.fake.on("quicklook_preview", () => {
      throw "Quick Look could not preview that file ";
    });
    page.fake.on("office_to_pdf", () => {
      throw "LibreOffice is not installed";
    });
    const doc = await opened("U/deck.pptx");
    expect(doc).toMatchObject({ kind: "none", why: "Quick Look could not preview that file. LibreOffice is not installed." });
    expect(documentPageCount(doc)).toBeNull();
    expect(await documentPageText({ name: "", path: "U/deck.pptx" }, 2)).toBe("Mitosis in four steps");
    expect(await deckText({ name: "", path: "U/deck.pptx" })).toBe("[Slide 1]\nLecture 3: cells\n\n[Slide 2]\nMitosis in four steps");
  });

  it("gives the invalid preview's reason, then shows the converted PDF", async () => {
    const page = open();
    page.put("U/notes.docx", files["notes.docx"]);
    page.put("U/_converted/notes.docx.pdf", files["text.pdf"]);
    page.fake.on("quicklook_preview", () => ({ kind: "Slides", pages: [] }));
    page.fake.on("office_to_pdf", (args) => {
      expect((args as { path: string }).path).toBe(nodePath.join(page.root, "U/notes.docx"));
      return nodePath.join(page.root, "U/_converted/notes.docx.pdf");
    });
    expect(await opened("U/notes.docx")).toMatchObject({ kind: "pages", via: "converter", pages: 3 });
    forgetOpenedDocuments();
    page.fake.on("office_to_pdf", () => {
      throw " ";
    });
    expect(await opened("U/notes.docx")).toMatchObject({
      kind: "none",
      why: "Quick Look returned nothing Tuvora could show. That file could not be converted on this computer.",
    });
  });

  it("shows a saved HTML preview page by page, with pictures and the words of each slide", async () => {
    const page = open();
    page.put("U/deck.pptx", files["deck.pptx"]);
    page.fake.on("quicklook_preview", () => preview());
    const doc = (await opened("U/deck.pptx")) as Extract<OpenedDocument, { kind: "html" }>;
    expect(doc).toMatchObject({ kind: "html", family: "slides", width: 960, height: 540, omitted: 2 });
    expect(doc.page(1)).toContain(`<img src="${PNG}"><img src="">`);
    expect(await documentPageText({ name: "", path: "U/deck.pptx" }, 1)).toBe("Lecture 3: cells");
  });

  it("says what it can of a file kept only in memory", async () => {
    open();
    expect(await openDocument({ key: "k1", name: "deck.pptx", bytes: files["deck.pptx"] })).toEqual({
      kind: "none",
      why: "It is not saved in your notes folder, so Tuvora cannot show it here.",
    });
    expect(await openDocument({ key: "k2", name: "a.zip", bytes: new Uint8Array([80, 75, 5, 6, 0, 0]) })).toEqual({ kind: "none", why: "Tuvora cannot show this kind of file." });
    expect(await openDocument({ key: "k3", name: "a.txt", bytes: new TextEncoder().encode("hi") })).toMatchObject({ kind: "text", markdown: "hi" });
  });

  it("says when the file cannot be read from the notes folder", async () => {
    const page = open();
    nodeFs.mkdirSync(nodePath.join(page.root, "U"), { recursive: true });
    expect(await opened("U/missing.pdf")).toEqual({ kind: "none", why: "That file could not be read from your notes folder." });
  });
});
