// Test helpers of the conversions: the HTML converter made to read every text through a document.
export { useQuickPath } from "./htmlToMarkdown";
