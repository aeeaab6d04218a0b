// Chats and memory in the page of a test build: listing 1,000 chat files of about 20 KB through the
// real file plug-in (first read, then again with the files unchanged) and searching them whole, distilling a chat of 200 turns, and aggregating 5
// marking samples of 10 criteria with 5 quotes each over 60,000 characters of work. Medians of
// several runs. Run through bench/run.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../e2e/lib/harness.mjs";

const CHATS = 1000;
const WORDS = ["cell", "mitosis", "essay", "rubric", "week", "lecture", "theory", "proof", "graph", "memory", "is", "due", "on", "the"];
const home = makeHome("tuvora-bench-memory-");
const root = join(home.home, "Documents", "Tuvora");
mkdirSync(join(root, "Chats"), { recursive: true });
let seed = 11;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
const words = (n) => Array.from({ length: n }, () => WORDS[next() % WORDS.length]).join(" ");
for (let i = 0; i < CHATS; i++) {
  const id = `2026-03-${String((i % 28) + 1).padStart(2, "0")}-chat-${String(100000 + i)}-${(i % 65536).toString(16).padStart(4, "0")}`;
  let body = `---\ntags: [chat, vrelmast]\ntitle: "Chat ${i}"\nunits: [BIO101]\ncreated: 2026-03-01T00:00:00.000Z\nupdated: 2026-03-01T00:${String(i % 60).padStart(2, "0")}:00.000Z\nturns: 20\ngenerated_by: tuvora-ai\n---\n\n# Chat ${i}\n\n`;
  for (let t = 0; body.length < 20000; t++) body += `## ${t % 2 ? "Wemi" : "You"}\n\n${words(150)}${i === 777 && t === 9 ? " quokka" : ""}.\n\n`;
  writeFileSync(join(root, "Chats", `${id}.md`), body);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const app = await launch({ home });
try {
  await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST_AI__?.chats"), { what: "the chats store" });
  const figures = await app.session.run(`
    const h = window.__TUVORA_TEST_AI__;
    const time = async (f, n) => { const out = []; for (let i = 0; i < n; i++) { const t = performance.now(); const v = await f(); out.push(performance.now() - t); if (v && v.error) throw new Error(v.error); } return out; };
    const cold = (await time(() => h.chats.listChats(), 1))[0];
    const list = await time(() => h.chats.listChats(), 5);
    const deep = await time(() => h.chats.searchChatsDeep("quokka"), 5);
    const found = (await h.chats.searchChatsDeep("quokka")).value.length;
    const turns = Array.from({ length: 200 }, (_, i) => ({ role: i % 2 ? "assistant" : "user", text: "The essay is due on Friday 14 March in week 9. It is worth 40% of BIO101. Sure, happy to help. The word limit is not confirmed yet. " + i }));
    const distil = await time(() => h.distilChat({ turns, unitCodes: ["BIO101"], conversationId: "c", now: new Date(), zone: "Australia/Sydney" }), 20);
    const criteria = Array.from({ length: 10 }, (_, i) => ({ id: "c" + i, name: "Criterion " + i, points: 10, bands: [{ label: "HD", points: 10, description: "" }, { label: "P", points: 5, description: "" }] }));
    const work = Array.from({ length: 6000 }, (_, i) => "word" + (i % 97) + " ").join("").slice(0, 60000);
    const samples = Array.from({ length: 5 }, (_, s) => Object.fromEntries(criteria.map((c, i) => [c.id, { criterionId: c.id, level: s % 2 ? "HD" : "P", points: s % 2 ? 10 : 5, quotes: Array.from({ length: 5 }, (_, q) => work.slice((i * 5 + q) * 1000 + s * 7, (i * 5 + q) * 1000 + s * 7 + 60)), reason: "", nextLevel: "" }])));
    const agg = await time(() => h.aggregate(criteria, samples, work, 100), 20);
    return { cold, list, deep, found, distil, agg };
  `);
  if (figures.found !== 1) throw new Error(`the deep search found ${figures.found} chats`);
  console.log(`listChats, ${CHATS} chats of ~20 KB, first read: ${figures.cold.toFixed(0)} ms`);
  console.log(`listChats again, files unchanged: ${median(figures.list).toFixed(0)} ms (target under 500)`);
  console.log(`searchChatsDeep over them: ${median(figures.deep).toFixed(0)} ms (target under 1000)`);
  console.log(`distilChat, 200 turns: ${median(figures.distil).toFixed(1)} ms (target under 50)`);
  console.log(`aggregate, 5 samples × 10 criteria × 5 quotes over 60,000 characters: ${median(figures.agg).toFixed(1)} ms (target under 50)`);
} finally {
  await app.stop();
}
