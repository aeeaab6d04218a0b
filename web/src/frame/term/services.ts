import { courseServices } from "../data";
import {
  readStudentTerm,
  saveStudentTerm,
  studentTermNow,
  subscribeStudentTerm,
  validateTermForm,
  type StudentTerm,
  type TermForm,
  type TermNow,
} from "./model";

// The term rules the settings lean on. The courses feature replaces them with its own (published
// terms and the timetable's guess) when it loads.
export interface TermServices {
  read(): StudentTerm | null;
  save(term: StudentTerm | null): void;
  subscribe(listener: () => void): () => void;
  validate(form: TermForm): string | null;
  // Today in the term list, or null when no term covers it.
  now(date: Date): TermNow | null;
  // Whether the chosen university publishes its own terms.
  hasPublishedTerms(): boolean;
  // The university's short name, for the term sentences.
  universityShort(): string;
}

export const DEFAULT_TERM_SERVICES: TermServices = {
  read: readStudentTerm,
  save: saveStudentTerm,
  subscribe: subscribeStudentTerm,
  validate: validateTermForm,
  now: (date) => studentTermNow(readStudentTerm(), date),
  hasPublishedTerms: () => false,
  universityShort: () => courseServices().university()?.short ?? "your university",
};

let current: TermServices = DEFAULT_TERM_SERVICES;

export function termServices(): TermServices {
  return current;
}

// Puts other rules in place; answers a function that restores the previous ones.
export function installTermServices(rules: Partial<TermServices>): () => void {
  const previous = current;
  current = { ...current, ...rules };
  return () => {
    current = previous;
  };
}
