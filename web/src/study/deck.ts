// The deck as the screens and other features see it: the scheduled cards of the notes folder with
// their states from the store, the due queue, and grading one card.
import { fileCards, listSources, type Sources } from "./filing";
import { todayDay } from "./days";
import { newState } from "./reviewState";
import { dueQueue, gradeCard, queueMinutes, scheduleCards, type CardList, type Grade, type ScheduledCard } from "./scheduler";
import { readStore, settleStore, updateStore } from "./store";
import { highestWeek } from "./filing";
import type { Card } from "./sets";

export interface Deck extends CardList, Sources {
  queue: ScheduledCard[];
}

// The deck of the given units (all when none), with the adoption step written back when it copied
// anything.
export async function loadDeck(options: { units?: readonly string[]; today?: string; examDays?: ReadonlyMap<string, string> } = {}): Promise<Deck> {
  const today = options.today ?? todayDay();
  settleStore();
  const sources = await listSources(options.units, today);
  const list = scheduleCards({ ...sources, store: readStore(), today, examDays: options.examDays, highestWeek: highestWeek() });
  if (Object.keys(list.adopt).length) updateStore((store) => ({ ...list.adopt, ...store }));
  return { ...sources, ...list, queue: dueQueue(list.scheduled, today) };
}

// Cards due today and the minutes they take; null when none.
export async function dueFigures(today: string = todayDay()): Promise<{ due: number; minutes: number } | null> {
  const { queue } = await loadDeck({ today });
  return queue.length ? { due: queue.length, minutes: queueMinutes(queue) } : null;
}

// Removes keys from the store (a deleted set's cards).
export function forgetKeys(keys: readonly string[]): void {
  updateStore((store) => {
    const next = { ...store };
    let changed = false;
    for (const k of keys) if (k in next) changed = delete next[k];
    return changed ? next : null;
  });
}

// Grades one card under its key and writes the store.
export function recordReview(key: string, grade: Grade, day: string = todayDay()): void {
  updateStore((store) => ({ ...store, [key]: gradeCard(store[key] ?? newState(day), grade, day) }));
}

// Gives each key a new state unless it has one (approved or hand-made cards join the deck at once).
export function startCards(keys: readonly string[], day: string = todayDay()): void {
  updateStore((store) => {
    const missing = keys.filter((k) => !store[k]);
    if (!missing.length) return null;
    const next = { ...store };
    for (const k of missing) next[k] = newState(day);
    return next;
  });
}

// The unit's cards due on the day, in review order.
export async function dueQueueFor(unit: string, day: string = todayDay()): Promise<{ queue: { key: string; card: Card }[] }> {
  const deck = await loadDeck({ units: [unit], today: day });
  return { queue: deck.queue.map((c) => ({ key: c.key, card: { front: c.front, back: c.back } })) };
}

// Cards the student kept from a talk or a class, filed under the unit's week and stream.
export async function keepCards(where: { unit: string; week: number | null; stream?: string | null; source?: string | null }, cards: readonly Card[]): Promise<{ path: string; added: number }> {
  return fileCards({ ...where, own: true }, cards);
}
