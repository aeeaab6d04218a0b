// A Word document as Markdown: the Word converter's HTML through the one HTML converter.
import { htmlToMarkdown } from "../convert";
import { wordInput } from "./types";

// Null when the file cannot be converted.
export async function wordToMarkdown(bytes: Uint8Array): Promise<string | null> {
  try {
    const mammoth = await import("mammoth");
    const { value } = await mammoth.convertToHtml(wordInput(bytes));
    return htmlToMarkdown(value).markdown;
  } catch {
    return null;
  }
}
