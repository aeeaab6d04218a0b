// Reading every set and week cards file of the notes folder (once a day, cached), and filing new
// cards: the one way any feature adds cards to a unit's deck.
import { courseServices, subscribers } from "../frame";
import { deleteNote, loadNoteIndex, NO_NOTES_FOLDER_MESSAGE, noteExists, saveNote } from "../notes";
import { todayDay } from "./days";
import { collapse, frontKey, isStudySetPath, nextSetPath, parseStudySet, parseWeekCards, reviseFolder, sortSets, weekCardsPlace, writeStudySet, type Card, type StudySet, type WeekCard } from "./sets";

// The highest week a card can be filed under: the term's teaching weeks, and never fewer than 13.
export const highestWeek = (): number => Math.max(13, courseServices().teachingWeeks());

const weekOfFolder = (name: string): number | null => {
  const m = /^week[\s_-]*0*(\d{1,2})$/i.exec(name.trim());
  return m ? Number(m[1]) : null;
};

export interface Sources {
  sets: StudySet[];
  weekCards: WeekCard[];
}

const sourceChanges = subscribers();
export const onSourcesChange = sourceChanges.subscribe;
let sourceCache: { day: string; sources: Promise<Sources> } | null = null;

const missingFolder = (e: unknown) => e instanceof Error && (e.message === NO_NOTES_FOLDER_MESSAGE || /desktop/i.test(e.message));

async function readSources(today: string): Promise<Sources> {
  let index;
  try {
    index = await loadNoteIndex();
  } catch (e) {
    if (missingFolder(e)) return { sets: [], weekCards: [] };
    throw e;
  }
  const sets: StudySet[] = [];
  const weekCards: WeekCard[] = [];
  for (const note of index.notes.values()) {
    if (isStudySetPath(note.path)) {
      sets.push(parseStudySet(note.text, note.path));
      continue;
    }
    const place = weekCardsPlace(note.path, weekOfFolder);
    if (place) weekCards.push(...parseWeekCards(note.text, { ...place, path: note.path }, today));
  }
  return { sets: sortSets(sets), weekCards };
}

// All study sets and week cards, read once a day; `units` keeps only those units' cards.
export async function listSources(units?: readonly string[], today: string = todayDay()): Promise<Sources> {
  if (!sourceCache || sourceCache.day !== today) {
    const sources = readSources(today);
    sourceCache = { day: today, sources };
    sources.catch(() => {
      if (sourceCache?.sources === sources) sourceCache = null;
    });
  }
  const all = await sourceCache.sources;
  if (!units) return all;
  const keep = new Set(units.map((u) => u.toUpperCase()));
  return { sets: all.sets.filter((s) => s.unit !== null && keep.has(s.unit.toUpperCase())), weekCards: all.weekCards.filter((c) => keep.has(c.unit.toUpperCase())) };
}

// After a set is filed, saved or deleted: every counting screen reads again.
export function invalidateSources(): void {
  sourceCache = null;
  sourceChanges.notify();
}

export async function readSet(path: string): Promise<StudySet | null> {
  const index = await loadNoteIndex();
  const note = index.notes.get(path);
  return note ? parseStudySet(note.text, path) : null;
}

export async function saveSet(set: StudySet, today: string = todayDay()): Promise<{ path: string }> {
  const saved = await saveNote(set.path, writeStudySet(set, today));
  invalidateSources();
  return saved;
}

export async function deleteSet(path: string): Promise<void> {
  await deleteNote(path);
  invalidateSources();
}

export interface FileCardsInput {
  unit: string;
  week: number | null;
  stream?: string | null;
  title?: string | null;
  source?: string | null;
  own?: boolean;
  ai?: boolean;
}

export class FilingError extends Error {}

export const NO_CARDS = "There were no cards to file";

export async function fileCards(input: FileCardsInput, incoming: readonly Card[], now: Date = new Date()): Promise<{ path: string; added: number }> {
  const today = todayDay(now);
  const unit = String(input.unit ?? "").trim().toUpperCase();
  if (!unit || !courseServices().isUnitCode(unit)) throw new FilingError(`Cards need a unit code to be filed under, not ${JSON.stringify(input.unit ?? null)}`);
  const highest = highestWeek();
  const week = input.week ?? null;
  if (week !== null && !(Number.isInteger(week) && week >= 1 && week <= highest)) throw new FilingError(`Cards can only be filed under teaching weeks 1 to ${highest}`);
  let title: string | null = null;
  if (week === null && input.title != null) {
    title = input.title.trim();
    if (!/^[A-Za-z][A-Za-z0-9 ]{0,39}$/.test(title)) throw new FilingError(`${JSON.stringify(input.title)} is not a name a set can have`);
  }
  const source = collapse(input.source ?? "") || "Tuvora";
  const own = input.own === true || input.ai === false;
  let name: string | null = null;
  if (week !== null || title !== null) {
    const stream = (input.stream ?? "").trim().toLowerCase();
    name = title ?? `Week ${String(week).padStart(2, "0")}${/^[a-z]{1,20}$/.test(stream) ? ` ${stream}` : ""}`;
  }
  const path = name === null ? null : `${reviseFolder(unit)}/${name}.md`;
  const existing = path !== null && (await noteExists(path)) ? await readSet(path) : null;
  const known = new Set((existing?.cards ?? []).map((c) => frontKey(c.front)));
  const cards: Card[] = [];
  for (const c of incoming) {
    const front = collapse(String(c.front ?? ""));
    const back = String(c.back ?? "").trim();
    if (!front || !back || known.has(frontKey(front))) continue;
    known.add(frontKey(front));
    cards.push({ front, back });
  }
  if (!cards.length) {
    if (existing && path !== null) return { path, added: 0 };
    throw new FilingError(NO_CARDS);
  }
  let set: StudySet;
  if (path === null) {
    const fresh = await nextSetPath(unit, source, noteExists, now);
    set = { path: fresh, unit, title: source, summary: "", cards, questions: [], ai: !own, created: today, sources: [source] };
  } else if (existing) {
    set = {
      ...existing,
      cards: [...existing.cards, ...cards],
      ai: existing.ai || !own,
      sources: existing.sources.includes(source) ? existing.sources : [...existing.sources, source],
    };
  } else {
    set = { path, unit, title: name as string, summary: "", cards, questions: [], ai: !own, created: today, sources: [source] };
  }
  const saved = await saveSet(set, today);
  return { path: saved.path, added: cards.length };
}
