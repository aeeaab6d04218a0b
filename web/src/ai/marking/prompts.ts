// What Wemi is asked about an assessment workspace: its deliverables, angles on it, a rubric read from
// pasted text, and a mark against the rubric. Every piece of the workspace goes inside a fresh fence,
// so nothing in a brief or a draft can pass for an instruction.
import type { Rubric, RubricCriterion } from "../../notes";
import { DataFence } from "../turn";

export interface WorkspaceMaterial {
  unit: string;
  assessment: string;
  brief: string;
  rubric: Pick<Rubric, "criteria" | "totalPoints"> & Partial<Rubric>;
  draft: string;
  files: { name: string; label: string; text: string }[];
}

type Block = "brief" | "rubric" | "files" | "draft";

export function rubricText(rubric: WorkspaceMaterial["rubric"] | null | undefined): string {
  if (!rubric || rubric.criteria.length === 0) return "";
  const lines = [`Total ${rubric.totalPoints} points, ${rubric.criteria.length} criteria.`];
  for (const c of rubric.criteria) {
    lines.push(`${c.name} (${c.points} points)`);
    if (c.description && c.description.trim() !== "") lines.push(`  ${c.description}`);
    for (const b of c.bands) lines.push(`  ${b.label} at ${b.points}: ${b.description}`);
  }
  return lines.join("\n");
}

function fencedMaterial(m: WorkspaceMaterial, blocks: readonly Block[]): string[] {
  const fence = new DataFence();
  const parts = [`Unit ${fence.inline(m.unit, 120)}. Assessment: ${fence.inline(m.assessment, 120)}.`, fence.markingExplanation()];
  if (blocks.includes("brief")) parts.push(fence.block("BRIEF", m.brief));
  if (blocks.includes("rubric")) parts.push(fence.block("RUBRIC", rubricText(m.rubric)));
  if (blocks.includes("files")) for (const f of m.files) parts.push(fence.block(`FILE ${f.label}: ${f.name}`, f.text));
  if (blocks.includes("draft")) parts.push(fence.block("DRAFT", m.draft));
  return parts.filter((p) => p !== "");
}

export function deliverablesPrompt(material: WorkspaceMaterial): string {
  return [
    ...fencedMaterial(material, ["brief", "rubric"]),
    "List every separate thing the student has to hand in or do for this assessment: each document, section, word count, format requirement, referencing style and submission step named in the brief.",
    "One line each, no numbering, no preamble, at most twelve lines. Quote the brief's own words where it is specific. If the brief does not say, do not invent it.",
  ].join("\n\n");
}

export type ThinkKind = "angles" | "counter" | "marker";

const THINK: Record<ThinkKind, string> = {
  angles: "Give five distinct angles this assessment could be argued from. One line each, sharpest first, and say in half a sentence what evidence each would need.",
  counter:
    "Give the five strongest counterarguments to the draft's current position, or to the obvious position if there is no draft yet. One line each, and one line on how to answer it.",
  marker: "You are the marker. List the eight questions you would ask of this work, in the order you would notice them, hardest first.",
};

// The marker's questions are asked in deep mode.
export const thinkMode = (kind: ThinkKind): "deep" | "quick" => (kind === "marker" ? "deep" : "quick");

export function thinkPrompt(material: WorkspaceMaterial, kind: ThinkKind): string {
  return [...fencedMaterial(material, ["brief", "rubric", "files", "draft"]), THINK[kind]].join("\n\n");
}

const RUBRIC_SHAPE = JSON.stringify({
  totalPoints: "<number>",
  criteria: [
    {
      name: "<criterion name>",
      description: "<one sentence or empty>",
      points: "<number>",
      bands: [{ label: "<HD, D, C, P, F or the rubric's own label>", points: "<number>", description: "<the band's wording>" }],
    },
  ],
});

// `source` is "text" for pasted text, else the text came from a file in the workspace.
export function rubricPrompt(unit: string, source: string, text: string): string {
  const fence = new DataFence();
  const from = source === "text" ? "text" : "a file in the assignment folder";
  return [
    `Unit ${fence.inline(unit, 120)}. The student pasted ${fence.inline(from, 120)} that should contain a marking rubric.`,
    fence.markingExplanation(),
    fence.block("RUBRIC TEXT", text),
    "Turn it into criteria and bands.",
    `Reply with one JSON object and nothing else, shaped like this: ${RUBRIC_SHAPE}`,
    `Use the rubric's own wording and its own band labels. Do not invent criteria that are not in the text. If the text holds no rubric, reply with ${JSON.stringify({ totalPoints: 0, criteria: [] })}`,
  ]
    .filter((p) => p !== "")
    .join("\n\n");
}

export interface MarkingPrompt {
  nonce: string;
  head: string;
  material: string;
  task: string;
  // The key each criterion is given in the prompt (C1, C2, …), to its id.
  keys: Record<string, string>;
}

function criterionText(key: string, c: RubricCriterion): string {
  const lines = [`${key}. ${c.name} (${c.points} points)`];
  if (c.description && c.description.trim() !== "") lines.push(`  What it asks: ${c.description}`);
  lines.push("  Levels, highest first:");
  for (const b of [...c.bands].sort((a, z) => z.points - a.points)) lines.push(`  - ${b.label}, ${b.points} points: ${b.description || "no descriptor given"}`);
  return lines.join("\n");
}

const MARKING_SHAPE = JSON.stringify({
  criteria: [
    {
      criterionId: "C1",
      level: "<a level name from that criterion>",
      points: "<a number from 0 to that criterion's points>",
      quotes: ["<exact span from the WORK>"],
      reason: "<one sentence>",
      nextLevel: "<one question>",
    },
  ],
});

export function markingPrompt(input: { unit: string; assessment: string; brief: string; criteria: RubricCriterion[]; workName: string; work: string }): MarkingPrompt {
  const fence = new DataFence();
  const keys: Record<string, string> = {};
  const texts = input.criteria.map((c, i) => {
    keys[`C${i + 1}`] = c.id;
    return criterionText(`C${i + 1}`, c);
  });
  const head = [
    "You are marking one piece of university work as a strict marker who has never met this student. You know nothing about them except the work, and you owe them nothing.",
    fence.markingExplanation(),
  ].join("\n\n");
  const material = [
    `Unit ${fence.inline(input.unit, 120)}. Assessment: ${fence.inline(input.assessment, 120)}. The work is ${fence.inline(input.workName, 120)}.`,
    fence.block("BRIEF", input.brief),
    fence.block("RUBRIC", texts.join("\n\n")),
    fence.block("WORK", input.work),
  ]
    .filter((p) => p !== "")
    .join("\n\n");
  const task = [
    "Mark the WORK against every criterion in the RUBRIC, one criterion at a time. The BRIEF says what was asked; it is not evidence that the work did it.",
    "For each criterion, choose the highest level whose descriptor the WORK fully meets, shown by text you can quote from the WORK. Evidence you cannot quote does not count: if you cannot point to it, the level is not met. A level that is only partly met is not met. When you are torn between two levels, choose the lower one.",
    "Know your skew and correct for it: markers like you over-mark short, thin or underdeveloped work, and reward confident prose, length and effort. Award nothing for effort, length, intent or promise. Mark what is on the page, not what the student clearly meant.",
    "For each criterion, copy one to three short spans from the WORK exactly as written, character for character, as quotes. Do not paraphrase, shorten inside a quote, join separate sentences or fix spelling: a quote that is not in the work is discarded. If the work does not address the criterion at all, give the lowest level and an empty list of quotes.",
    "reason is one sentence saying why this level and not the one above it, naming what the work does not show. nextLevel is one question the student could ask of their own work to reach the next level up, or an empty string at the top level. Neither may contain replacement text for the work.",
    `Reply with one JSON object and nothing else, with every criterion in rubric order, shaped like this: ${MARKING_SHAPE}`,
  ].join("\n\n");
  return { nonce: fence.tag, head, material, task, keys };
}

// The single user message of a marking request.
export function markingMessage(p: MarkingPrompt) {
  return {
    role: "user" as const,
    content: [
      { type: "text" as const, text: p.head },
      {
        type: "document" as const,
        source: { type: "text" as const, media_type: "text/plain" as const, data: p.material },
        title: "Marking material",
        cache_control: { type: "ephemeral" as const },
      },
      { type: "text" as const, text: p.task },
    ],
  };
}
