import { describe, expect, it } from "vitest";
import { htmlToMarkdown, type HtmlToMarkdownOptions } from "./index";

const wiki: HtmlToMarkdownOptions["rewrite"] = (address, kind) =>
  address.endsWith(".html") ? `wiki:${decodeURIComponent(address.replace(/\.html$/, ""))}` : kind === "image" ? `media/${address}` : address.startsWith("https:") ? address : null;

describe("htmlToMarkdown", () => {
  it.each<[string, string, HtmlToMarkdownOptions, string, number?]>([
    ["blank input", "  \n ", {}, ""],
    ["bold keeps its spaces outside the markers", "<p>a<b> word </b>b</p>", {}, "a **word** b"],
    ["emphasis and strike", "<p><em>one</em> <del>two</del> <strong>**three**</strong></p>", {}, "*one* ~~two~~ **three**"],
    ["superscript characters", "<p>x<sup>2</sup> and e<sup>-n</sup></p>", {}, "x² and e⁻ⁿ"],
    ["subscript characters", "<p>H<sub>2</sub>O</p>", {}, "H₂O"],
    ["superscript without characters", "<p>note<sup>text</sup> and a<sup>b</sup></p>", {}, "note^(text) and a^b"],
    ["subscript without characters", "<p>x<sub>max</sub></p>", {}, "x_(max)"],
    ["a heading wholly bold loses the bold", "<h2><b>Cells</b></h2><p>text</p>", {}, "## Cells\n\ntext"],
    ["scripts and styles vanish with their content", "<p>a</p><script>alert(1)</script><style>p{}</style><form><input value=x>y</form><p>b</p>", {}, "a\n\nb"],
    ["compact joins blocks with one line feed", "<h1>T</h1><p>one</p><p>two</p>", { compact: true }, "# T\none\ntwo"],
    ["links kept only with a safe address", '<p><a href="https://a.org/x y)">site</a> <a href="javascript:alert(1)">bad</a> <a href="notes.html">rel</a></p>', {}, "[site](https://a.org/x%20y%29) bad [rel](notes.html)"],
    ["the rewrite makes wikilinks and drops links", '<p><a href="My%20Page.html">My Page</a> <a href="Other.html">see this</a> <a href="ftp://x">gone</a></p>', { rewrite: wiki }, "[[My Page]] [[Other|see this]] gone"],
    ["kept pictures through the rewrite", '<p><img src="a b.png" alt="[fig]"><img src="Pic.html"></p>', { images: "keep", rewrite: wiki }, "![fig](media/a%20b.png)![[Pic]]"],
    ["data pictures are counted, not written", '<p>x<img src="data:image/png;base64,AAAA"><img src="y.png"></p><object type="image/png" data="z.png"></object>', { images: "keep" }, "x![](y.png)", 2],
    ["pictures are counted without keep", '<p><img src="y.png"> text</p>', {}, "text", 1],
    ["code with back-quotes", "<p>run <code> a `b` \n c </code></p>", {}, "run `a 'b' c`"],
    ["fenced code", "<pre>line 1\r\n  line 2\n\n</pre>", {}, "```\nline 1\n  line 2\n```"],
    ["quotes", "<blockquote><p>one</p><p>two</p></blockquote>", {}, "> one\n>\n> two"],
    ["rule and line breaks", "<p>a<br>b</p><hr><div>c</div>", {}, "a\nb\n\n---\n\nc"],
    ["nested lists with a start", "<ol start=3><li>three<ul><li>inner</li></ul></li><li>four</li></ol>", {}, "3. three\n  - inner\n4. four"],
    ["tables padded, bars escaped", "<table><tr><th>a</th><th>b|c</th></tr><tr><td>1</td></tr><tr><td></td></tr></table>", {}, "| a | b\\|c |\n| --- | --- |\n| 1 |  |"],
    ["nested blocks are walked", "<div><h3>H</h3><div><p>p1</p>loose</div></div>", {}, "### H\n\np1\n\nloose"],
    ["a whole page: head left out, body read", "<!DOCTYPE html><html><head><title>T</title><style>p{}</style></head><body><p>one</p></body></html>", {}, "one"],
    ["text before any element", "loose <b>words</b>", {}, "loose **words**"],
  ])("%s", (_what, html, options, markdown, pictures = 0) => {
    expect(htmlToMarkdown(html, options)).toEqual({ markdown, pictures });
  });

  it("converts each text on its own, even one converted from inside another's link rewrite", () => {
    const inner: string[] = [];
    const rewrite: HtmlToMarkdownOptions["rewrite"] = (address) => {
      inner.push(htmlToMarkdown(`<p><i>${address}</i></p><p>after</p>`).markdown);
      return null;
    };
    expect(htmlToMarkdown('<p>one <a href="x">link</a> two</p><ul><li>item</li></ul>', { rewrite }).markdown).toBe("one link two\n\n- item");
    expect(inner).toEqual(["*x*\n\nafter"]);
    // Nothing of an earlier text is left over for the next one.
    expect(htmlToMarkdown("<p>next</p>").markdown).toBe("next");
  });
});
