// Flash cards in the page of a test build: 100,000 grading steps, the card list and its due queue for
// 200 study sets of 50 cards with 10,000 stored states (goal under 50 ms), and the whole-store write
// one grade makes with those states in local storage. Medians of several runs. Run through bench/run.
import { launch, waitFor } from "../e2e/lib/harness.mjs";

const app = await launch();
try {
  await waitFor(() => app.session.execute("return !!window.__tuvoraStudy"), { what: "the scheduler's steps" });
  const f = await app.session.run(`
    const s = window.__tuvoraStudy;
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const today = "2026-05-04";
    const units = ["BIO101", "CHEM110", "MATH120", "PSYC100", "HIST205", "ECON101"];
    // Every state has been graded a few times at random gaps, as a semester of reviews leaves them.
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    const grades = [1, 3, 4, 4, 4, 5];
    const sets = [];
    const store = {};
    for (let i = 0; i < 200; i++) {
      const unit = units[i % units.length];
      const week = (i % 12) + 1;
      const cards = Array.from({ length: 50 }, (_, j) => ({
        front: "What does the week " + week + " reading say about idea " + j + " of set " + i + "?",
        back: "The answer to idea " + j + ", with a sentence or two of detail.",
      }));
      sets.push({ path: unit + "/Revise/Week " + String(week).padStart(2, "0") + " lecture " + i + ".md", unit, title: "Set " + i, summary: "",
        cards, questions: [], ai: i % 10 === 0, created: "2026-03-" + String((i % 28) + 1).padStart(2, "0"), sources: [] });
      for (const c of cards) {
        let state = s.newState("2026-03-01");
        let day = "2026-03-01";
        for (let k = 0; k < 1 + (next() % 4); k++) {
          state = s.gradeCard(state, grades[next() % grades.length], day);
          day = state.due;
        }
        store[s.cardKey(unit, c.front)] = state;
      }
    }
    const examDays = new Map([["BIO101", "2026-05-20"], ["MATH120", "2026-06-10"]]);

    const steps = () => {
      let state = s.newState("2026-03-01");
      let day = "2026-03-01";
      const t = performance.now();
      for (let i = 0; i < 100000; i++) {
        state = s.gradeCard(state, grades[i % grades.length], day);
        if (i % 3 === 0) day = state.due;
        if (i % 50 === 49) { state = s.newState(day); }
      }
      return performance.now() - t;
    };
    const grading = [];
    for (let i = 0; i < 5; i++) grading.push(steps());

    const list = () => s.scheduleCards({ sets, store, today, weekCards: [], examDays, highestWeek: 13 });
    let due = 0;
    const listing = [];
    for (let i = 0; i < 15; i++) {
      const t = performance.now();
      const l = list();
      due = s.dueQueue(l.scheduled, today).length;
      listing.push(performance.now() - t);
    }

    s.writeStore(store);
    const keys = Object.keys(store);
    const writes = [];
    for (let i = 0; i < 15; i++) {
      const t = performance.now();
      s.recordReview(keys[i * 97], 4, today);
      writes.push(performance.now() - t);
    }
    return { grading: median(grading), listing: median(listing), first: listing[0], due, states: keys.length,
      write: median(writes), bytes: localStorage.getItem("tuvora-revise-sr").length };
  `);
  console.log(`gradeCard, 100,000 steps: ${f.grading.toFixed(0)} ms (${((f.grading * 1000) / 100000).toFixed(2)} µs a step)`);
  console.log(`scheduleCards and the due queue, 200 sets × 50 cards, ${f.states} states: ${f.listing.toFixed(1)} ms, first run ${f.first.toFixed(1)} ms (target under 50; ${f.due} due)`);
  console.log(`one grade's whole-store write, ${f.states} states (${(f.bytes / 1048576).toFixed(2)} MB of text): ${f.write.toFixed(1)} ms`);
} finally {
  await app.stop();
}
