// A set as an Anki text file: tab-separated fields with HTML, the unit as a tag.
import { saveTextFile } from "../frame";
import type { StudySet } from "./sets";

export function ankiFileName(title: string): string {
  const name = title.replace(/[\u0000-\u001f\u007f/\\:*?"<>|]/g, "-").replace(/\s+/g, " ").trim();
  return `${name || "Cards"}.txt`;
}

function field(text: string): string {
  const html = text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/\*\*(.+?)\*\*/g, "<b>$1</b>")
    .replace(/(^|[^\p{L}\p{N}*])\*(?!\s)([^*\n]+?)\*(?![\p{L}\p{N}])/gu, "$1<i>$2</i>")
    .replace(/~~(.+?)~~/g, "<s>$1</s>")
    .replace(/\r?\n/g, "<br>")
    .replace(/\t/g, " ");
  return html.includes('"') ? `"${html.replace(/"/g, '""')}"` : html;
}

export function ankiText(set: Pick<StudySet, "unit" | "cards">): string {
  const lines = ["#separator:tab", "#html:true"];
  if (set.unit) lines.push("#tags column:3");
  const tag = set.unit ? set.unit.replace(/\s/g, "_") : null;
  for (const c of set.cards) {
    if (!c.front.trim() || !c.back.trim()) continue;
    lines.push([field(c.front), field(c.back), ...(tag ? [tag] : [])].join("\t"));
  }
  return lines.join("\n") + "\n";
}

// Through the save dialog in the desktop application, as a download elsewhere.
export async function exportForAnki(set: Pick<StudySet, "unit" | "cards" | "title">): Promise<"saved" | "cancelled" | "failed"> {
  const name = ankiFileName(set.title);
  const text = ankiText(set);
  try {
    return await saveTextFile(text, { fileName: name, kind: { name: "Anki text file", extension: "txt" }, mediaType: "text/plain;charset=utf-8" });
  } catch {
    return "failed";
  }
}
