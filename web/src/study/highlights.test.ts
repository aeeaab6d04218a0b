import { describe, expect, it } from "vitest";
import { cleanPassage, pickedText, proposeCard } from "./highlights";

describe("proposing a card", () => {
  it.each([
    { name: "nothing", passage: " \n ", heading: null, front: "", back: "" },
    { name: "a capitalised term and a colon", passage: "Opportunity cost: the value of the next best choice given up", heading: null, front: "What is opportunity cost?", back: "The value of the next best choice given up" },
    { name: "a term and a dash", passage: "GDP – the value of all goods made in a year", heading: null, front: "What is GDP?", back: "The value of all goods made in a year" },
    { name: "a name keeps its capitals", passage: "Adam Smith: a Scottish economist", heading: null, front: "What is Adam Smith?", back: "A Scottish economist" },
    { name: "a subject that is", passage: "Inflation is a general rise in prices.", heading: null, front: "What is inflation?", back: "Inflation is a general rise in prices." },
    { name: "a subject that means", passage: "Elastic demand means buyers react strongly to price", heading: null, front: "What does elastic demand mean?", back: "Elastic demand means buyers react strongly to price" },
    { name: "a plural subject", passage: "Externalities are costs borne by others", heading: null, front: "What are externalities?", back: "Externalities are costs borne by others" },
    { name: "it is no subject; the heading asks", passage: "It is a general rise in prices.", heading: "Inflation", front: "What should I remember about Inflation?", back: "It is a general rise in prices." },
    { name: "it is no subject and no heading", passage: "It is a general rise in prices.", heading: null, front: "", back: "It is a general rise in prices." },
    { name: "a first line as the question", passage: "Why do prices rise:\nDemand outruns supply.\nOr costs climb.", heading: null, front: "Why do prices rise?", back: "Demand outruns supply.\nOr costs climb." },
    { name: "one question mark", passage: "What is a market?!\nA place to trade.", heading: null, front: "What is a market?", back: "A place to trade." },
  ])("$name", ({ passage, heading, front, back }) => {
    expect(proposeCard(passage, heading)).toEqual({ front, back });
  });

  it("cleans stamps, marks and blank runs", () => {
    expect(cleanPassage("## Heading\r\n[Slide 3] **Bold** `code`\n\n\n\n- item\n> quote\n1. one   two")).toBe("Heading\n Bold code\n\nitem\nquote\none two");
    expect(cleanPassage("x".repeat(3000))).toHaveLength(2000);
  });
});

describe("picking text", () => {
  it.each([
    ["1234567", null],
    ["12345678", { text: "12345678", heading: "Supply" }],
  ])("a selection of %s in a text field", (picked, expected) => {
    document.body.innerHTML = "<div id='area'><textarea></textarea></div>";
    const field = document.querySelector("textarea") as HTMLTextAreaElement;
    field.value = `# Demand\nabc\n## Supply\n${picked} after`;
    field.focus();
    const start = field.value.indexOf(picked);
    field.setSelectionRange(start, start + picked.length);
    expect(pickedText(document.getElementById("area") as HTMLElement)).toEqual(expected);
  });

  it("takes the document's selection with the last heading before it", () => {
    document.body.innerHTML = "<div id='area'><h2>First</h2><p>x</p><h3>Second</h3><p id='p'>A passage long enough</p><h2>Later</h2></div>";
    const range = document.createRange();
    range.selectNodeContents(document.getElementById("p") as HTMLElement);
    document.getSelection()?.removeAllRanges();
    document.getSelection()?.addRange(range);
    expect(pickedText(document.getElementById("area") as HTMLElement)).toEqual({ text: "A passage long enough", heading: "Second" });
  });
});
