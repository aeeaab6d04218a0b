// One card's review state, as the scheduler keeps it in local storage and as older week cards files
// carried it in a comment.
export interface ReviewState {
  due: string;
  interval: number;
  ease: number;
  reps: number;
  lapses: number;
  lastGrade: number | null;
  stability?: number;
  difficulty?: number;
  last?: string;
}

export const newState = (today: string): ReviewState => ({ due: today, interval: 0, ease: 2.5, reps: 0, lapses: 0, lastGrade: null });

export const isPristine = (s: ReviewState): boolean => s.reps === 0 && s.lapses === 0 && s.interval === 0 && s.lastGrade === null;
