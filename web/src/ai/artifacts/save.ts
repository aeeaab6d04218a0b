// Saving an artifact version as a note: where it goes, what the file is called and what it holds.

import { INCOGNITO_REFUSAL, incognito } from "../chats";
import { turnServices } from "../turn";
import { readChart } from "./chart";
import { readDiagram } from "./diagram";
import { readCards, readPlan, readQuiz, readTable, type ArtifactRecord } from "./model";

export interface SaveTarget {
  folder: string;
  label: string;
  unit: string | null;
  project: string | null;
}

// In a project, its folder; else a known unit's notes; else the notes folder's Notes.
export function saveTarget(project: { name: string; folder: string } | null, unit: { code: string; name: string } | null): SaveTarget {
  if (project) return { folder: project.folder, label: "Save to project", unit: unit?.code ?? null, project: project.name };
  if (unit) return { folder: `${unit.code}/Notes`, label: `Save to ${unit.name} notes`, unit: unit.code, project: null };
  return { folder: "Notes", label: "Save to notes", unit: null, project: null };
}

// The note's file name (without ".md") for a title in a folder.
export function noteName(title: string, folder: string): string {
  let name = title
    .replace(/[\u0000-\u001f\u007f]/g, " ")
    .replace(/:\s+/g, " - ")
    .replace(/\.{2,}/g, ".")
    .replace(/[/\\:*?"<>|#^[\]]/g, "-")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/^[. ]+|[. ]+$/g, "");
  name = Array.from(name).slice(0, 80).join("").replace(/[. ]+$/, "");
  if (name === "") name = "Wemi artifact";
  if ((folder === "Notes" || folder.endsWith("/Notes")) && /^[A-Za-z0-9-]+$/.test(name)) name += " (Wemi)";
  return name;
}

const breakFences = (text: string): string => text.replace(/```/g, "``\u200b`");
const fenced = (language: string, text: string): string => `\`\`\`${language}\n${breakFences(text)}\n\`\`\``;
const letter = (i: number): string => String.fromCharCode(97 + i);
const plural = (n: number, one: string, many: string): string => `${n} ${n === 1 ? one : many}`;

export function noteBody(kind: string, content: string, language: string): string {
  const trimmed = content.trim();
  switch (kind) {
    case "table": {
      const table = readTable(content);
      if (!table) return trimmed;
      const row = (cells: string[]): string => `| ${cells.map((c) => c.replace(/\|/g, "\\|")).join(" | ")} |`;
      return [row(table.head), row(table.head.map(() => "---")), ...table.rows.map(row)].join("\n");
    }
    case "code":
      return fenced(language, content);
    case "page":
      return fenced("html", content);
    case "flashcards":
      return readCards(content)
        .map((c) => `Q: ${c.front}\nA: ${c.back}\n`)
        .join("\n")
        .trimEnd();
    case "quiz":
      return readQuiz(content)
        .map((q, i) => {
          const lines = [`${i + 1}. ${q.q}`, ...q.options.map((o, j) => `   ${letter(j)}) ${o}`), "", `   Answer: ${letter(q.answer)}${q.why ? `. ${q.why}` : ""}`, ""];
          return lines.join("\n");
        })
        .join("\n")
        .trimEnd();
    case "study_plan":
      return readPlan(content, () => true)
        .map((b) => `- ${b.date} ${b.start} to ${b.end}${b.unit ? ` ${b.unit}` : ""}: ${b.title}${b.why ? `. ${b.why}` : ""}`)
        .join("\n");
    case "chart": {
      const chart = readChart(content);
      if (!chart) return fenced("json", content);
      const points = chart.series.reduce((n, s) => n + s.points.length, 0);
      return `A ${chart.type} chart of ${chart.y.label} against ${chart.x.label} (${plural(chart.series.length, "series", "series")}, ${plural(points, "point", "points")}).\n\n${fenced("json", JSON.stringify(chart, null, 1))}`;
    }
    case "diagram": {
      const diagram = readDiagram(content);
      if (!diagram) return fenced("json", content);
      const way = diagram.direction === "down" ? "top to bottom" : "left to right";
      return `A diagram running ${way} (${plural(diagram.nodes.length, "box", "boxes")}, ${plural(diagram.edges.length, "arrow", "arrows")}).\n\n${fenced("json", JSON.stringify(diagram, null, 1))}`;
    }
    default:
      return trimmed;
  }
}

// The whole note: front matter, the title as heading, and the body.
export function noteText(artifact: ArtifactRecord, n: number, target: SaveTarget): string {
  const version = artifact.versions.find((v) => v.n === n) ?? artifact.versions[artifact.versions.length - 1];
  const tags = ["note", "vrelmast", ...(target.unit ? [target.unit.toLowerCase()] : [])];
  const lines = [
    "---",
    `title: ${JSON.stringify(Array.from(artifact.title).slice(0, 200).join(""))}`,
    `tags: [${tags.join(", ")}]`,
    `kind: ${artifact.kind}`,
    `version: ${version.n}`,
    ...(target.unit ? [`unit: ${target.unit}`] : []),
    ...(target.project ? [`project: ${JSON.stringify(target.project)}`] : []),
    `created: ${version.at}`,
    "generated_by: tuvora-ai",
    "---",
    "",
    `# ${artifact.title}`,
    "",
    noteBody(artifact.kind, version.content, artifact.language),
  ];
  return lines.join("\n") + "\n";
}

const MAX_TRIES = 200;

// Writes the note under the first free name ("<name>.md", "<name> (2).md", …), never over a file.
export async function saveArtifact(artifact: ArtifactRecord, n: number, target: SaveTarget): Promise<{ path: string; name: string }> {
  if (incognito()) throw new Error(INCOGNITO_REFUSAL);
  const files = turnServices().notesFiles;
  if (!files) throw new Error("Saving notes is not available yet in this version of Tuvora.");
  const base = noteName(artifact.title, target.folder);
  const bytes = new TextEncoder().encode(noteText(artifact, n, target));
  let lastError: unknown = null;
  for (let i = 1; i <= MAX_TRIES; i++) {
    const name = i === 1 ? `${base}.md` : `${base} (${i}).md`;
    const path = `${target.folder}/${name}`;
    try {
      await files.writeNew(path, bytes);
      return { path, name };
    } catch (error) {
      lastError = error;
      if (!/exists/i.test(error instanceof Error ? error.message : String(error))) throw error;
    }
  }
  throw lastError instanceof Error ? lastError : new Error(String(lastError));
}
