import { describe, expect, it } from "vitest";
import { notesPages } from "../notes/testing";
import { cardKey } from "./scheduler";
import { dueQueueFor, keepCards, loadDeck, recordReview } from "./deck";
import { fileCards, invalidateSources, listSources, type FileCardsInput } from "./filing";
import { parseStudySet, type Card } from "./sets";
import { readStore } from "./store";

const open = notesPages();
const NOW = new Date(2026, 2, 9, 10);
const TODAY = "2026-03-09";

describe("filing cards", () => {
  const one = [{ front: "Q", back: "A" }];
  it.each<[FileCardsInput, string, Card[]?]>([
    [{ unit: "nope", week: null }, 'Cards need a unit code to be filed under, not "nope"'],
    [{ unit: "COMP2017", week: 14 }, "Cards can only be filed under teaching weeks 1 to 13"],
    [{ unit: "COMP2017", week: 2.5 }, "Cards can only be filed under teaching weeks 1 to 13"],
    [{ unit: "COMP2017", week: null, title: "3 things" }, '"3 things" is not a name a set can have'],
    [{ unit: "COMP2017", week: null, title: "A".repeat(41) }, `"${"A".repeat(41)}" is not a name a set can have`],
    [{ unit: "COMP2017", week: 3 }, "There were no cards to file", []],
  ])("refuses %j", async (input, message, cards = one) => {
    const page = open();
    await expect(fileCards(input, cards, NOW)).rejects.toThrow(message);
    expect(page.has("COMP2017")).toBe(false);
  });

  it("files a week's stream, adds a front once and answers 0 for known fronts without writing", async () => {
    const page = open();
    const first = await fileCards({ unit: " comp2017 ", week: 3, stream: " Lecture ", source: "Talk  one", own: true }, [
      { front: "What is  a heap?", back: " A tree. " },
      { front: "what is a HEAP?", back: "dup" },
      { front: "", back: "no front" },
    ], NOW);
    expect(first).toEqual({ path: "COMP2017/Revise/Week 03 lecture.md", added: 1 });
    const written = page.get(first.path);
    expect(parseStudySet(written, first.path)).toMatchObject({ title: "Week 03 lecture", unit: "COMP2017", ai: false, created: TODAY, sources: ["Talk one"], cards: [{ front: "What is a heap?", back: "A tree." }] });

    const again = await fileCards({ unit: "COMP2017", week: 3, stream: "lecture" }, [{ front: "WHAT IS A HEAP?", back: "x" }], NOW);
    expect(again).toEqual({ path: first.path, added: 0 });
    expect(page.get(first.path)).toBe(written);

    const more = await fileCards({ unit: "COMP2017", week: 3, stream: "lecture", source: "Chat" }, [{ front: "Stack?", back: "LIFO" }], NOW);
    expect(more.added).toBe(1);
    expect(parseStudySet(page.get(first.path), first.path)).toMatchObject({ ai: true, sources: ["Talk one", "Chat"] });

    expect((await fileCards({ unit: "COMP2017", week: 3, stream: "two words" }, [{ front: "Q", back: "A" }], NOW)).path).toBe("COMP2017/Revise/Week 03.md");
    expect((await fileCards({ unit: "COMP2017", week: null, title: "Highlights", own: true }, [{ front: "Q", back: "A" }], NOW)).path).toBe("COMP2017/Revise/Highlights.md");
    expect((await fileCards({ unit: "COMP2017", week: null, source: "Lecture chat" }, [{ front: "Q", back: "A" }], NOW)).path).toBe("COMP2017/Revise/lecture-chat.md");
  });
});

describe("the deck", () => {
  it("lists sources, keeps cards from a talk, queues and records a review", async () => {
    const page = open();
    page.put("COMP2017/Lectures/Week 02/cards.md", "## Old card\nOld answer\n");
    page.put("COMP2017/Lectures/Week 02/notes.md", "## Not a card\nNotes\n");
    page.put("INFO1110/Revise/drafted.md", "---\ngenerated_by: tuvora-ai\n---\n# D\n## Cards\n### Drafted\nWaiting\n");
    await keepCards({ unit: "COMP2017", week: 2, stream: "lecture", source: "Talk with Wemi" }, [{ front: "Kept", back: "Yes" }]);
    const sources = await listSources();
    expect(sources.sets.map((s) => s.path).sort()).toEqual(["COMP2017/Revise/Week 02 lecture.md", "INFO1110/Revise/drafted.md"]);
    expect(sources.weekCards.map((c) => c.front)).toEqual(["Old card"]);

    const deck = await loadDeck({ today: TODAY });
    expect(deck.queue.map((c) => c.front).sort()).toEqual(["Kept", "Old card"]);
    expect(deck.pending.map((c) => c.front)).toEqual(["Drafted"]);

    const { queue } = await dueQueueFor("comp2017", TODAY);
    expect(queue.map((q) => q.card.front).sort()).toEqual(["Kept", "Old card"]);
    recordReview(cardKey("COMP2017", "Kept"), 4, TODAY);
    expect(readStore()[cardKey("COMP2017", "Kept")]).toMatchObject({ interval: 2, due: "2026-03-11" });
    expect((await dueQueueFor("COMP2017", TODAY)).queue.map((q) => q.card.front)).toEqual(["Old card"]);
    invalidateSources();
  });
});
