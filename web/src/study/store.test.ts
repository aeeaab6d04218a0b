import { describe, expect, it } from "vitest";
import { BACKUP_KEY, readStore, settleStore, STORE_KEY, writeStore } from "./store";

describe("the review store", () => {
  it.each([
    ["missing", null],
    ["unparsable", "{nope"],
    ["an array", "[1]"],
    ["a string", '"x"'],
  ])("reads %s as empty", (_name, raw) => {
    if (raw !== null) localStorage.setItem(STORE_KEY, raw);
    expect(readStore()).toEqual({});
  });

  it("keeps usable entries, converts SM-2 ones and backs the old text up once", () => {
    const old = JSON.stringify({
      sm2: { due: "2026-03-20", interval: 10, ease: 2.5, reps: 3, lapses: 0, lastGrade: 4 },
      fresh: { due: "2026-03-20", interval: 0, ease: 2.5, reps: 0, lapses: 0, lastGrade: null },
      broken: { due: 5, interval: 1, ease: 2 },
      noEase: { due: "2026-03-20", interval: 1 },
    });
    localStorage.setItem(STORE_KEY, old);
    expect(Object.keys(readStore()).sort()).toEqual(["fresh", "sm2"]);
    expect(readStore().sm2.stability).toBe(10);
    settleStore();
    expect(localStorage.getItem(BACKUP_KEY)).toBe(old);
    expect(JSON.parse(localStorage.getItem(STORE_KEY) as string).sm2.last).toBe("2026-03-10");

    localStorage.setItem(STORE_KEY, JSON.stringify({ again: { due: "2026-04-01", interval: 5, ease: 2.5, reps: 1, lapses: 0, lastGrade: 4 } }));
    writeStore(readStore());
    expect(localStorage.getItem(BACKUP_KEY)).toBe(old);
  });

  it("writes nothing on first use when nothing needs converting", () => {
    const raw = JSON.stringify({ a: { due: "2026-03-20", interval: 0, ease: 2.5, reps: 0, lapses: 0, lastGrade: null } });
    localStorage.setItem(STORE_KEY, raw);
    settleStore();
    expect(localStorage.getItem(STORE_KEY)).toBe(raw);
    expect(localStorage.getItem(BACKUP_KEY)).toBeNull();
  });
});
