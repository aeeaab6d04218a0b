// The student's own notes of a unit, week by week, for the study screens and the spoken tutor.
import { libraryNotes, loadNoteIndex, splitFrontMatter } from "../notes";

export interface StudyText {
  week: number;
  // The week, the stream and the file name, as a label.
  name: string;
  path: string;
  text: string;
}

// The unit's lecture and tutorial files with their text (their front matter left out), by week and
// path. Cards files and notes the assistant wrote are not the student's own words and stay out; no
// notes folder gives none.
export async function unitStudyTexts(unit: string): Promise<StudyText[]> {
  let index;
  try {
    index = await loadNoteIndex();
  } catch {
    return [];
  }
  const code = unit.toUpperCase();
  return libraryNotes(index, {})
    .filter((n) => n.unit === code && n.week !== null && n.stream !== null && !n.ai && n.shelf !== "hidden")
    .filter((n) => (n.path.split("/").pop() ?? "").toLowerCase() !== "cards.md")
    .map((n) => ({
      week: n.week!,
      name: `Week ${n.week} ${n.stream} ${n.path.split("/").pop()}`,
      path: n.path,
      text: splitFrontMatter(index.notes.get(n.path)?.text ?? "").body.trim(),
    }))
    .sort((a, b) => a.week - b.week || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
}

// The texts of one week joined, without their labels: what Memorise takes as "my week's notes".
export async function weekStudyText(unit: string, week: number): Promise<string> {
  const texts = await unitStudyTexts(unit);
  return texts
    .filter((t) => t.week === week && t.text !== "")
    .map((t) => t.text)
    .join("\n\n");
}
