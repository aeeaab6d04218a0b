import { afterEach, describe, expect, it } from "vitest";
import { htmlToMarkdown, type HtmlToMarkdownOptions } from "./index";
import { useQuickPath } from "./testing";
import { simpleBody } from "./simpleHtml";

// The same text converted the quick way (when it is simple) and through a document.
function bothWays(html: string, options: HtmlToMarkdownOptions = { compact: true }) {
  useQuickPath(true);
  const quick = htmlToMarkdown(html, options);
  useQuickPath(false);
  const slow = htmlToMarkdown(html, options);
  useQuickPath(true);
  return { quick, slow };
}

afterEach(() => useQuickPath(true));

describe("simple HTML read without a document", () => {
  it.each([
    ["plain text", "What is the powerhouse of the cell?"],
    ["plain text with runs of white space and line ends", "  one\t two\r\n three \n\n"],
    ["text with character references", "Fish &amp; chips &lt;3 &quot;hot&quot;&nbsp;&nbsp;now &#233;t&#xE9; &apos;x&apos;"],
    ["non-breaking spaces only", "&nbsp;&nbsp;"],
    ["bold inside a block", "<div>What does <b>term 12</b> mean?</div>"],
    ["a paragraph of blocks with a picture", '<div>Cells take in glucose.</div><div>3fa9</div><img src="pic10.jpg">'],
    ["line breaks and nested blocks", "<div>one<br>two<br/><div>inner <i>x</i></div>after</div>tail"],
    ["bold around spaces", "a<b> word </b>b<strong>  </strong>"],
    ["emphasis, underline, strike, font", "<em>e</em> <u>u</u> <s>s</s> <strike>t</strike> <font color=red>f</font> <small>m</small>"],
    ["scripts of numbers and letters", "x<sup>2</sup> H<sub>2</sub>O e<sup>-n</sup> a<sup>bc</sup>"],
    ["a rendered cloze question", "<div>Note 5: the <b>[organelle]</b> makes ATP from glucose.</div>"],
    ["a rendered cloze answer with its extra", "<div>Note 5: the <b>mitochondria</b> makes ATP.</div><br><div>Extra</div>"],
    ["a rule", "front<hr>back<hr id=other>"],
    ["attributes of every form", "<span class=\"a\" style='color: red' data-x=1 hidden>text</span><img src=a.png alt=\"A picture\">"],
    ["upper-case names", "<DIV><B>Loud</B></DIV><BR>"],
    ["elements left open at the end", "<div><b>open"],
    ["a block inside bold", "<b>x<div>y</div>z</b>"],
    ["white space only between blocks", "<div>a</div>\n  \n<div>b</div>"],
    ["an empty element", "<b></b><div></div>x"],
    ["a deep nesting", "<div>".repeat(60) + "deep" + "</div>".repeat(60)],
  ])("%s: the same Markdown, read the quick way", (_what, html) => {
    expect(simpleBody(html)).not.toBeNull();
    const { quick, slow } = bothWays(html);
    expect(quick).toEqual(slow);
  });

  it.each([
    ["a paragraph", "<p>a<p>b"],
    ["a link", '<a href="x.html">x</a>'],
    ["a comment", "a<!-- b -->c"],
    ["an end tag closing an element that is not the open one", "<div><b>x</div>y"],
    ["an end tag without an open element", "</b>x"],
    ["a reference not read here", "&copy; &amp &#0; &#x80;"],
    ["a bare ampersand", "salt & pepper"],
    ["a bare less-than", "1 < 2"],
    ["a NUL", "a\u0000b"],
    ["a self-closing container", "<div/>x"],
    ["a reference inside an attribute", '<img src="a.png?x=1&amp;y=2">'],
    ["attributes run together", '<span a="1"b="2">x</span>'],
    ["a list", "<ul><li>a</li></ul>"],
    ["too deep", "<b>".repeat(70) + "x"],
  ])("%s: left to the document, with the same result", (_what, html) => {
    expect(simpleBody(html)).toBeNull();
    const { quick, slow } = bothWays(html);
    expect(quick).toEqual(slow);
  });

  it("gives what the document gives for random mixtures of simple and other markup", () => {
    const pieces = [
      "<div>", "</div>", "<b>", "</b>", "<i>", "</i>", "<span class=a>", "</span>", "<sup>", "</sup>", "<sub>", "</sub>",
      "<br>", "<br/>", "<hr>", '<img src="p.jpg">', "&nbsp;", "&amp;", "&lt;", "&#65;", " ", "\n", "\t", "text", "2", "n",
      "**", "<p>", "</p>", "<u>", "</u>", "&bogus;", "<DIV>", "</Div>", "<font size=2>", "</font>", "[...]", "<", "&",
    ];
    let seed = 3;
    const random = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
    let quickly = 0;
    for (let round = 0; round < 1500; round++) {
      const html = Array.from({ length: 1 + Math.floor(random() * 14) }, () => pieces[Math.floor(random() * pieces.length)]).join("");
      if (simpleBody(html)) quickly++;
      const { quick, slow } = bothWays(html, round % 2 ? {} : { compact: true });
      expect(quick, html).toEqual(slow);
    }
    // Enough of them took the quick way for the comparison to mean something.
    expect(quickly).toBeGreaterThan(150);
  }, 60_000);
});
