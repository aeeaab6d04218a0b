import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Markdown, renderMarkdown } from ".";

const dom = (source: string) => {
  const box = document.createElement("div");
  box.innerHTML = renderMarkdown(source);
  return box;
};

describe("markdown renderer", () => {
  it.each([
    ["a script tag", "<script>alert(1)</script>", "script"],
    ["an image with a handler", '<img src="x" onerror="alert(1)">', "img"],
    ["an inline frame", '<iframe src="https://example.com"></iframe>', "iframe"],
    ["inline markup in a paragraph", 'Hello <b onclick="alert(1)">there</b>', "b"],
  ])("keeps %s as text", (_name, source, tag) => {
    const box = dom(source);
    expect(box.querySelector(tag)).toBeNull();
    expect(box.textContent).toContain(source);
  });

  it.each([
    ["a javascript: link", "[click](javascript:alert(1))"],
    ["a javascript: link in capitals", "[click](JAVASCRIPT:alert(1))"],
    ["a javascript: autolink", "<javascript:alert(1)>"],
    ["a data: link", "[click](data:text/html;base64,PHNjcmlwdD4=)"],
    ["a plain http link", "[click](http://example.com)"],
    ["a file link", "[click](file:///etc/passwd)"],
    ["a javascript: image", "![pic](javascript:alert(1))"],
  ])("does not make %s", (_name, source) => {
    const box = dom(source);
    expect(box.querySelector("a")).toBeNull();
    expect(box.querySelector("img")).toBeNull();
  });

  it.each([
    ["a heading", "## Week 5", "h2", "Week 5"],
    ["emphasis", "some *light* words", "em", "light"],
    ["strong text", "some **heavy** words", "strong", "heavy"],
    ["a bulleted list", "- one\n- two", "ul > li:nth-child(2)", "two"],
    ["a numbered list", "1. first\n2. second", "ol > li:first-child", "first"],
    ["inline code", "run `make test`", "code", "make test"],
    ["a code block", "```\nconst x = 1;\n```", "pre > code", "const x = 1;\n"],
    ["a quote", "> quoted", "blockquote p", "quoted"],
    ["a table", "| unit | mark |\n| --- | --- |\n| COMP1010 | 85 |", "table td", "COMP1010"],
    ["a secure link", "[the syllabus](https://canvas.example.edu/courses/1)", 'a[href="https://canvas.example.edu/courses/1"]', "the syllabus"],
    ["a bare secure address", "see https://canvas.example.edu/x", 'a[href="https://canvas.example.edu/x"]', "https://canvas.example.edu/x"],
  ])("renders %s", (_name, source, selector, text) => {
    expect(dom(source).querySelector(selector)?.textContent).toBe(text);
  });

  it("keeps in-app route links only where routes were asked for", () => {
    const source = "[the essay](/deadlines/essay-1) and [far](//evil.example/x)";
    expect(dom(source).querySelector("a")).toBeNull();
    const box = document.createElement("div");
    box.innerHTML = renderMarkdown(source, { routes: true });
    expect([...box.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual(["/deadlines/essay-1"]);
  });

  it("opens links outside the window, without the page's referrer", () => {
    const link = dom("[site](https://example.com)").querySelector("a")!;
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
  });
});

describe("markdown view", () => {
  afterEach(() => vi.restoreAllMocks());

  it("hands a clicked link to the app's opener instead of following it in the window", () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    render(<Markdown source="Read [the notes](https://example.com/notes)." />);
    const link = screen.getByRole("link", { name: "the notes" });
    const followed = fireEvent.click(link);
    expect(followed).toBe(false);
    expect(open).toHaveBeenCalledWith("https://example.com/notes", "_blank", "noopener,noreferrer");
  });
});

describe("pictures and wikilinks", () => {
  it.each([
    ["a picture from the web", "![pic](https://example.com/a.png)"],
    ["a picture of a type it does not show", "![pic](data:image/svg+xml;base64,PHN2Zz4=)"],
  ])("shows %s as its text", (_name, source) => {
    const box = dom(source);
    expect(box.querySelector("img")).toBeNull();
    expect(box.textContent).toContain("pic");
  });

  it("shows a picture carried in the text", () => {
    expect(dom("![dot](data:image/png;base64,iVBORw0KGgo=)").querySelector("img")?.getAttribute("src")).toBe("data:image/png;base64,iVBORw0KGgo=");
  });

  it("does not link a web address to a picture's data", () => {
    expect(dom("[x](data:image/png;base64,iVBORw0KGgo=)").querySelector("a")).toBeNull();
  });

  it.each([
    ["[[Week 1]]", "Week 1", "Week 1"],
    ["[[Unit/Notes/Cells|the cell note]]", "Unit/Notes/Cells", "the cell note"],
    ["[[Unit/Notes/Cells]]", "Unit/Notes/Cells", "Cells"],
    ["[[a<b>c]]", "a<b>c", "a<b>c"],
  ])("marks the wikilink %s without making it a link", (source, target, shown) => {
    const box = dom(source);
    const link = box.querySelector(".wikilink");
    expect(link?.getAttribute("data-note")).toBe(target);
    expect(link?.textContent).toBe(shown);
    expect(box.querySelector("a, b")).toBeNull();
  });
});
