// A small assessment workspace to mark, and the marker's replies for it: a two-criterion rubric
// (Structure out of 10, Referencing out of 5) and a two-sentence draft that the replies quote.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const MARKING_WORKSPACE = "BIO101/Assignments/Essay";

// Writes the workspace into the notes folder at `root`; answers its notes-relative folder.
export function markingWorkspace(root, dir = MARKING_WORKSPACE) {
  mkdirSync(join(root, dir), { recursive: true });
  writeFileSync(join(root, dir, "_assignment.md"), "---\ntitle: Essay\nunit: BIO101\n---\n");
  writeFileSync(
    join(root, dir, "rubric.md"),
    "## 1. Structure (10 pts)\n| Band | Points | Description |\n|---|---|---|\n| HD | 10 | Clear |\n| P | 5 | Some |\n## 2. Referencing (5 pts)\n| Band | Points | Description |\n|---|---|---|\n| HD | 5 | Full |\n| P | 2 | Patchy |\n",
  );
  writeFileSync(join(root, dir, "draft.md"), "Cells divide by mitosis in every tissue. Smith (2020) shows this clearly.\n");
  return dir;
}

// One marker's reply: the Structure and Referencing levels it chose, quoting the draft.
export function markingReply(structure, refs) {
  return JSON.stringify({
    criteria: [
      { criterionId: "C1", level: structure, points: structure === "HD" ? 10 : 5, quotes: ["Cells divide by mitosis in every tissue"], reason: "Sections are thin." },
      { criterionId: "C2", level: refs, quotes: ["Smith (2020) shows this clearly"], nextLevel: "Is every claim cited?" },
    ],
  });
}

// Three samples: HD and P, a refusal that cannot be read, and P and P inside a fenced block. Together
// they give 7 to 12 of 15, median 9.5, from two samples.
export const MARKING_SCRIPT = [{ text: markingReply("HD", "P") }, { text: "I would rather not." }, { text: "```json\n" + markingReply("P", "P") + "\n```" }];
