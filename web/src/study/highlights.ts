// Cards from a selected passage, proposed without any AI: a term and its explanation, a subject and
// what it is, or what to remember about the heading above.

export const MIN_PICK = 8;
const MAX_PASSAGE = 2000;

export function cleanPassage(text: string): string {
  return text
    .replace(/\r\n?/g, "\n")
    .replace(/\[(?:Slide|Page) \d+\]/g, "")
    .replace(/^[ \t]*(?:#{1,6}[ \t]+|>[ \t]?|[-*+][ \t]+|\d+[.)][ \t]+)/gm, "")
    .replace(/\*\*|__|`/g, "")
    .replace(/[ \t]+/g, " ")
    .replace(/\n{3,}/g, "\n\n")
    .trim()
    .slice(0, MAX_PASSAGE);
}

const FILLER = new Set(
  "it its this that these those there here he she they we you i which what who note nb ps example e.g eg tip todo remember important so because however also".split(" "),
);

const collapse = (s: string) => s.replace(/\s+/g, " ").trim();
const wordsOf = (s: string) => s.split(" ").filter(Boolean);
const startsWithFiller = (s: string) => FILLER.has(wordsOf(s)[0]?.toLowerCase().replace(/[.,:;!?]+$/, "") ?? "");

// "Opportunity cost" reads as "opportunity cost" in a question; "Adam Smith" and "GDP" stay.
function lowered(phrase: string): string {
  const [first, ...rest] = wordsOf(phrase);
  if (!first || !/^\p{Lu}\p{Ll}*$/u.test(first) || rest.some((w) => /\p{Lu}/u.test(w))) return phrase;
  return first[0].toLowerCase() + phrase.slice(1);
}

const question = (front: string) => (front ? `${front.replace(/[\s:.;,!?]+$/, "")}?` : "");
const capitalised = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

const VERB_FRONTS: Record<string, (s: string) => string> = {
  "is defined as": (s) => `What is ${s}`,
  "are defined as": (s) => `What are ${s}`,
  is: (s) => `What is ${s}`,
  are: (s) => `What are ${s}`,
  means: (s) => `What does ${s} mean`,
  "refers to": (s) => `What does ${s} refer to`,
  describes: (s) => `What does ${s} describe`,
};

export function proposeCard(passage: string, heading: string | null): { front: string; back: string } {
  const lines = passage.split("\n").map((l) => l.trim()).filter(Boolean);
  if (!lines.length) return { front: "", back: "" };
  if (lines.length > 1 && wordsOf(collapse(lines[0])).length <= 24) {
    return { front: question(collapse(lines[0]).replace(/:$/, "")), back: lines.slice(1).join("\n") };
  }
  const one = collapse(passage);
  const term = /^(.{2,80}?)(?::\s|\s[-–—]\s)(.+)$/.exec(one);
  if (term && !/[.!?;]/.test(term[1]) && wordsOf(term[1]).length <= 6 && !startsWithFiller(term[1])) {
    return { front: question(`What is ${lowered(term[1].trim())}`), back: capitalised(term[2].trim()) };
  }
  const subject = /^(.{2,70}?)\s+(is defined as|are defined as|is|are|means|refers to|describes)\s+(.+)$/i.exec(one);
  if (subject && !/[.,;:!?]/.test(subject[1]) && wordsOf(subject[1]).length <= 8 && !startsWithFiller(subject[1])) {
    return { front: question(VERB_FRONTS[subject[2].toLowerCase()](lowered(subject[1].trim()))), back: one };
  }
  if (heading && heading.trim()) return { front: question(`What should I remember about ${collapse(heading)}`), back: one };
  return { front: "", back: one };
}

// The selected passage and the heading above it: in a text field, its selection and the nearest
// Markdown heading before it; elsewhere in the area, the document's selection and the last HTML
// heading before it.
export function pickedText(area: HTMLElement, doc: Document = document): { text: string; heading: string | null } | null {
  const field = doc.activeElement;
  if ((field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement) && area.contains(field)) {
    const start = field.selectionStart ?? 0;
    const end = field.selectionEnd ?? 0;
    const text = field.value.slice(start, end);
    if (text.length < MIN_PICK) return null;
    const above = field.value.slice(0, start).split("\n").reverse().find((l) => /^#{1,6}\s+\S/.test(l));
    return { text, heading: above ? above.replace(/^#{1,6}\s+/, "").trim() : null };
  }
  const selection = doc.getSelection();
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const range = selection.getRangeAt(0);
  if (!area.contains(range.commonAncestorContainer)) return null;
  const text = selection.toString();
  if (text.trim().length < MIN_PICK) return null;
  let heading: string | null = null;
  for (const h of area.querySelectorAll("h1, h2, h3, h4, h5, h6")) {
    if (h.compareDocumentPosition(range.startContainer) & Node.DOCUMENT_POSITION_FOLLOWING || h.contains(range.startContainer)) heading = collapse(h.textContent ?? "");
  }
  return { text, heading };
}
