// Assembling one chat turn in the web view: a 200-turn chat with 12 memory notes and a 40,000-character
// scope, then 20 attachments with a 24 MiB PDF (encoded and assembled as the turn does). Needs a test
// build (the turn is on the window only there). Run through bench/run.
import { launch, makeHome, waitFor } from "../e2e/lib/harness.mjs";

const app = await launch({ home: makeHome("tuvora-bench-turn-") });
try {
  await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.buildTurnRequest"), { what: "the turn on the window" });
  const figures = await app.session.run(`
    const t = window.__TUVORA_TEST__;
    const inputs = (provider) => ({
      route: { kind: "own_key", provider, picked: null, policy: null },
      mode: "quick", settings: {}, hasCanvas: false, hasNotes: true, world: { own: false, classes: false },
      scopeText: "s".repeat(40000), now: new Date(), zone: "Australia/Sydney",
    });
    const memory = Array.from({ length: 12 }, (_, i) => "id: m" + i + " · topic: t\\n- " + "point ".repeat(40)).join("\\n");
    const messages = [{ role: "user", content: memory }, { role: "assistant", content: "Noted." }];
    for (let i = 0; i < 200; i++) messages.push({ role: i % 2 ? "assistant" : "user", content: "turn " + i + " " + "word ".repeat(80) });
    messages.push({ role: "user", content: "And now?" });
    const chat = [];
    for (let i = 0; i < 20; i++) {
      const t0 = performance.now();
      await t.buildTurnRequest({ messages: structuredClone(messages), scope: { kind: "unit", unit: "ECON1001" } }, inputs("anthropic"));
      chat.push(performance.now() - t0);
    }
    const pdf = new Uint8Array(24 * 1048576);
    for (let i = 0; i < pdf.length; i += 4096) pdf[i] = i & 255;
    const attach = [];
    for (let r = 0; r < 5; r++) {
      const t0 = performance.now();
      const parts = [{ name: "big.pdf", kind: "pdf", mediaType: "application/pdf", source: { unit: null, week: null, page: null }, base64: t.base64Of(pdf), text: "p".repeat(200000) }];
      for (let i = 0; i < 19; i++) parts.push({ name: "n" + i + ".md", kind: "text", mediaType: "text/markdown", source: { unit: null, week: null, page: null }, text: "x".repeat(20000) });
      await t.buildTurnRequest({ messages: [{ role: "user", content: "What's in these?", attachments: parts }] }, inputs("xai"));
      attach.push(performance.now() - t0);
    }
    const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
    return { chat: median(chat), attachments: median(attach) };
  `);
  console.log(`turn with a 200-turn chat, 12 memory notes, 40,000-character scope: median ${figures.chat.toFixed(1)} ms (goal < 25 ms)`);
  console.log(`turn with 20 attachments including a 24 MiB PDF (encoded and assembled): median ${figures.attachments.toFixed(0)} ms (goal < 1000 ms)`);
} finally {
  await app.stop();
}
