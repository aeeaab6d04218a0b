// Conversions between the notes folder's Markdown and other formats.
export { htmlToMarkdown, type HtmlToMarkdownOptions, type HtmlToMarkdownResult } from "./htmlToMarkdown";
export { markdownToDocx, type DocxOptions } from "./docx";
