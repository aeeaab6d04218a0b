// The one Markdown renderer: the text as safe HTML, and the view that shows it.
export { renderMarkdown } from "./markdown";
export { Markdown } from "./Markdown";
