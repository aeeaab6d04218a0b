import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Citation } from "../turn";
import { BRIEF_NODE_BUDGET, BriefView, briefToText } from "./brief";
import { answerBlocks, ChatText, insertMarks, sourceLabel, sourceList, sourceMarks, type SourceMark } from "./chatText";
import { deltasOf, markdownAnswer } from "./chatStreamBench";
import { renderWatch } from "./renderWatch";

const cite = (c: Partial<Citation>): Citation => ({ n: 1, title: "Lecture", quote: "", page: null, unit: null, week: null, at: 0, ...c });
const html = (node: HTMLElement) => node.innerHTML;

describe("ChatText", () => {
  it("reads paragraphs, line breaks, headings and both kinds of list", () => {
    const { container } = render(<ChatText text={"## Plan\nfirst line\n\n- one\n* two\n• three\n\n3. c\n4) d\nafter"} />);
    expect(html(container.firstElementChild as HTMLElement)).toBe(
      "<p>Plan<br>first line</p><ul><li>one</li><li>two</li><li>three</li></ul><ol start=\"3\"><li>c</li><li>d</li></ol><p>after</p>",
    );
  });

  it("renders bold with its own content read again, and code as it is", () => {
    const { container } = render(<ChatText text={"**Week `3` is [here](/today)** and `**not bold**`"} onLink={() => {}} />);
    const strong = container.querySelector("strong")!;
    expect(strong.querySelector("code")?.textContent).toBe("3");
    expect(strong.querySelector("a")?.getAttribute("href")).toBe("#/today");
    expect(container.querySelectorAll("code")[1]!.textContent).toBe("**not bold**");
  });

  it.each([
    ["an in-app link", "See [Settings](/settings/ai).", "#/settings/ai", "See Settings."],
    ["an unknown settings section", "See [Settings](/settings/nope).", null, "See Settings."],
    ["a key the unit page does not take", "[Unit](/units/COMP1010?x=1)", null, "Unit"],
    ["two slashes", "[Out](//evil.example/today)", null, "Out"],
    ["an outside address", "[Web](https://example.com)", null, "Web"],
    ["an image, never a link", "![Chart](/today)", null, "Chart"],
    ["a target holding parentheses", "[Week](/units/COMP1010/notes?note=a(b).md)", null, "Week"],
  ])("%s", (_, text, href, shown) => {
    const onLink = vi.fn();
    const { container } = render(<ChatText text={text} onLink={onLink} />);
    expect(container.querySelector("a")?.getAttribute("href") ?? null).toBe(href);
    expect(container.textContent).toBe(shown);
  });

  it("opens an in-app link through the view, not the address bar", () => {
    const onLink = vi.fn();
    render(<ChatText text="Open [the deadline](/deadlines?id=a1)." onLink={onLink} />);
    fireEvent.click(screen.getByRole("link", { name: "the deadline" }));
    expect(onLink).toHaveBeenCalledWith("/deadlines?id=a1");
  });

  it("leaves link text as it is where the view does not handle links", () => {
    const { container } = render(<ChatText text="[Today](/today)" />);
    expect(container.textContent).toBe("[Today](/today)");
  });

  it("never turns answer text into markup", () => {
    const { container } = render(<ChatText text={'<img src=x onerror="alert(1)"> **<b>x</b>**'} />);
    expect(container.querySelector("img, b")).toBeNull();
    expect(container.textContent).toContain("<img src=x");
  });
});

describe("an answer read piece by piece", () => {
  // Drawn as the whole text read in one go, the way the chat must always show it.
  function Whole({ text, marks }: { text: string; marks: readonly SourceMark[] }) {
    const body = marks.length > 0 ? insertMarks(text, marks) : text;
    return <div className="wemi-text">{answerBlocks(body, { labels: new Map(marks.map((m) => [m.n, m.label])), onLink: () => {} })}</div>;
  }
  const upTo = (marks: readonly SourceMark[], length: number) => marks.filter((m) => m.at <= length);

  const CASES: [string, string, SourceMark[]][] = [
    ["fenced code holding blank lines", "Intro:\n\n```python\ndef f(xs):\n\n    total = 0\n\n\n    return total\n```\n\nAfter the code.", []],
    ["lists with blank lines between items", "- one\n\n- two\n- three\n\n\n1. a\n\n2. b\n3) c\n\n7. seven\n- bullet after\ntext after", []],
    ["a table", "| Week | Topic |\n|---|---|\n| 1 | Markets |\n\n| 2 | **Costs** |\ntrailing", []],
    ["math blocks", "$$\nx^2\n\n+ y\n$$\n\nInline $a*b$ and \\[ c \\]", []],
    ["headings", "# Title\n## Sub\ntext under\n\n### Next\n\n#\n\n####    spaced", []],
    ["reference-style links and notes", "See [the deadline][1] and [Today][].\n\n[1]: /deadlines?id=a1\n[Today]: /today\n\nA note.[^1]\n\n[^1]: The footnote.", []],
    ["bold and code across a blank line", "**starts here\n\nends here** and `open\n\nclose`", []],
    ["Windows and old Mac line ends", "a\r\n\r\nb\r\rc\r\n  \r\n- d\r- e\r\n\r\n\rf", []],
    ["lines of spaces, tabs or no-break spaces", "a\n \t\nb\n\u00a0\nc\n\n\n\n  d  ", []],
    ["links into the program", "Open [Settings](/settings/ai).\n\n![chart](/today) [out](https://example.com)\n\n[x](/units/COMP1010?x=1) [y](/deadlines?id=a1)", []],
    ["leading and trailing blank lines", "\n\n\nFirst.\n\n", []],
    [
      "source marks, one moved back over a blank line",
      "Losses loom larger.\n\n\nGains less so.\n\n- a list item\n\nEnd",
      [
        { at: 0, n: 1, label: "Start" },
        { at: 22, n: 2, label: "Back over the blank lines" },
        { at: 36, n: 3, label: "Lecture 3" },
        { at: 52, n: 4, label: "" },
      ],
    ],
  ];

  it.each(CASES)("%s, whole and as it streams in character by character", (_, text, marks) => {
    const shown = render(<ChatText text="" marks={[]} onLink={() => {}} />);
    const whole = render(<Whole text="" marks={[]} />);
    for (let i = 0; i <= text.length; i++) {
      const part = text.slice(0, i);
      // A new link handler with every write, as the chat hands one.
      shown.rerender(<ChatText text={part} marks={upTo(marks, i)} onLink={() => {}} />);
      whole.rerender(<Whole text={part} marks={upTo(marks, i)} />);
      expect(shown.container.innerHTML, `after ${i} characters`).toBe(whole.container.innerHTML);
    }
    const fresh = render(<ChatText text={text} marks={marks} onLink={() => {}} />);
    expect(fresh.container.innerHTML).toBe(whole.container.innerHTML);
  });

  it("reads a long answer the same whole and streamed, and draws a finished piece only once", () => {
    const answer = markdownAnswer(1500, 3);
    const deltas = deltasOf(answer, 300);
    const marks: SourceMark[] = [];
    let text = "";
    const view = (t: string) => <ChatText text={t} marks={[...marks]} onLink={() => {}} />;
    const shown = render(view(""));
    let first: Element | null = null;
    let watch: ReturnType<typeof renderWatch> | null = null;
    for (const [k, d] of deltas.entries()) {
      text += d;
      // Now and then a source is cited where the answer has got to.
      if (k % 37 === 36) marks.push({ at: text.length, n: marks.length + 1, label: `Source ${k}` });
      shown.rerender(view(text));
      if (k === 20) {
        first = shown.container.querySelector(".wemi-text > *");
        watch = renderWatch([first!]);
      }
    }
    expect(text).toBe(answer);
    expect(watch!.rendered()).toBe(0);
    expect(shown.container.querySelector(".wemi-text > *")).toBe(first);
    const whole = render(<Whole text={text} marks={marks} />);
    expect(shown.container.innerHTML).toBe(whole.container.innerHTML);
    expect(shown.container.querySelectorAll(".wemi-mark").length).toBe(marks.length);
    // A change to that piece draws it again.
    shown.rerender(view(`Now ${text}`));
    expect(watch!.rendered()).toBeGreaterThan(0);
    expect(shown.container.querySelector(".wemi-text > *")!.textContent).toMatch(/^Now /);
  });

  it("shows a source's new label in a piece already drawn", () => {
    const text = "Gains loom.\n\nMore.";
    const shown = render(<ChatText text={text} marks={[{ at: 11, n: 1, label: "Old" }]} />);
    shown.rerender(<ChatText text={text} marks={[{ at: 11, n: 1, label: "New" }]} />);
    expect(screen.getByRole("img").getAttribute("aria-label")).toBe("Source 1: New");
  });
});

describe("source marks", () => {
  it.each([
    ["after a word and its space", "Losses loom. Gains", [{ at: 13, n: 1, label: "L" }], "Losses loom.\uE0001\uE001 Gains"],
    ["past several spaces and a line break", "one  \n two", [{ at: 7, n: 2, label: "L" }], "one\uE0002\uE001  \n two"],
    ["two at one place, lower number first", "ab", [{ at: 2, n: 1, label: "" }, { at: 2, n: 2, label: "" }], "ab\uE0001\uE001\uE0002\uE001"],
    ["from the end down", "a b c", [{ at: 1, n: 1, label: "" }, { at: 5, n: 2, label: "" }], "a\uE0001\uE001 b c\uE0002\uE001"],
    ["a place past the end", "ab", [{ at: 99, n: 1, label: "" }], "ab\uE0001\uE001"],
  ])("go %s", (_, text, marks, out) => {
    expect(insertMarks(text, marks)).toBe(out);
  });

  it("show as a numbered chip named after its source", () => {
    const marks = sourceMarks([cite({ n: 1, at: 5, title: "Prospect theory", unit: "econ1001", week: 3, page: 4 })]);
    render(<ChatText text="word more" marks={marks} />);
    const chip = screen.getByRole("img", { name: "Source 1: Prospect theory, ECON1001 Week 3 · page 4" });
    expect(chip.textContent).toBe("1");
    expect(chip.getAttribute("title")).toBe("Prospect theory, ECON1001 Week 3 · page 4");
    expect(chip.parentElement!.textContent).toBe("word1 more");
  });

  it.each([
    [{ title: "Slides" }, "Slides"],
    [{ title: "Slides", unit: "econ1001" }, "Slides, ECON1001"],
    [{ title: "ECON1001 slides", unit: "econ1001", week: 3 }, "ECON1001 slides, Week 3"],
    [{ title: "Week 03 slides", unit: "ECON1001", week: 3 }, "Week 03 slides, ECON1001"],
    [{ title: "Week 13 slides", week: 3 }, "Week 13 slides, Week 3"],
    [{ title: "Reading", page: 7 }, "Reading, page 7"],
    [{ title: "Deck slide 7", page: 7 }, "Deck slide 7"],
    [{ title: "Notes p. 2", unit: "ECON1001", page: 2 }, "Notes p. 2, ECON1001"],
    [{ title: "Notes", unit: "ECON1001", week: 2, page: 9 }, "Notes, ECON1001 Week 2 · page 9"],
  ])("label %o as %s", (c, label) => {
    expect(sourceLabel(cite(c))).toBe(label);
  });

  it("list one entry per number, in order, linked to the week or the unit", () => {
    const list = sourceList([
      cite({ n: 2, title: "B", unit: "ECON1001" }),
      cite({ n: 1, title: "A", unit: "ECON1001", week: 3, quote: "q" }),
      cite({ n: 2, title: "B again", at: 9 }),
      cite({ n: 3, title: "C" }),
    ]);
    expect(list).toEqual([
      { n: 1, title: "A", where: "ECON1001 Week 3", quote: "q", href: "/units/ECON1001/weeks/3" },
      { n: 2, title: "B", where: "ECON1001", quote: "", href: "/units/ECON1001" },
      { n: 3, title: "C", where: "", quote: "", href: null },
    ]);
  });
});

describe("briefs", () => {
  it("show none of a script, and name an http link that does not open", () => {
    const { container } = render(
      <BriefView text={'<p>Write <b>1500</b> words.<script>document.title="x"</script></p><a href="http://old.example">Old rubric</a> <a href="https://ok.example/r">Rubric</a>'} />,
    );
    expect(container.textContent).not.toContain("document.title");
    expect(container.querySelector("script")).toBeNull();
    expect(container.querySelector("strong")?.textContent).toBe("1500");
    expect(container.textContent).toContain("Old rubric (not an https link, so it does not open)");
    const links = [...container.querySelectorAll("a")];
    expect(links.map((a) => [a.textContent, a.getAttribute("href"), a.getAttribute("rel")])).toEqual([["Rubric", "https://ok.example/r", "noopener noreferrer"]]);
  });

  it.each([
    ["a javascript link", '<p><a href="javascript:alert(1)">Go</a></p>', "Go"],
    ["an https link with a space", '<p><a href="https://a.example/x y">Go</a></p>', "Go"],
    ["an image with alt text", '<p><img src="https://a.example/i.png" alt="Marking grid"></p>', "Image: Marking grid"],
    ["an image without", '<p><img src="https://a.example/i.png" onerror="alert(1)"></p>', "Image in the Canvas brief"],
    ["a form and an iframe", '<div><form><input value="v"><button>Send</button></form><iframe src="https://a.example"></iframe>Kept</div>', "Kept"],
    ["a style block", "<style>p{color:red}</style><p>Text</p>", "Text"],
  ])("keep %s harmless", (_, text, shown) => {
    const { container } = render(<BriefView text={text} />);
    expect(container.textContent).toBe(shown);
    expect(container.querySelector("a, img, iframe, form, input, button, style")).toBeNull();
  });

  it("turn headings into section headings and keep tables", () => {
    const { container } = render(<BriefView text="<h1>Task</h1><h5>Notes</h5><table><tbody><tr><td>A</td></tr></tbody></table>" />);
    expect([...container.querySelectorAll("h3, h4, td")].map((e) => `${e.tagName}:${e.textContent}`)).toEqual(["H3:Task", "H4:Notes", "TD:A"]);
  });

  it("stop walking a huge brief after the node budget", () => {
    const { container } = render(<BriefView text={"<div>" + "<span>x</span>".repeat(BRIEF_NODE_BUDGET) + "</div>"} />);
    const shown = container.textContent!.length;
    expect(shown).toBeGreaterThan(BRIEF_NODE_BUDGET / 3);
    expect(shown).toBeLessThan(BRIEF_NODE_BUDGET);
  });

  it("read plain text as an answer", () => {
    const { container } = render(<BriefView text={"Due **Friday**.\n- one"} />);
    expect(container.querySelector("strong")?.textContent).toBe("Friday");
    expect(container.querySelector("li")?.textContent).toBe("one");
  });

  it.each([
    ["plain text, trimmed", "  Write an essay.\n", "Write an essay."],
    ["HTML, scripts and styles removed", "<p>Task</p><script>alert(1)</script><style>p{}</style><p>Due</p>", "TaskDue"],
    ["long runs of line breaks cut to two", "<pre>a\n\n\n\n\nb</pre>", "a\n\nb"],
  ])("briefToText: %s", (_, input, out) => {
    expect(briefToText(input)).toBe(out);
  });
});
