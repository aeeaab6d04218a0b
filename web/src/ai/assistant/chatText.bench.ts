import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";
import { ChatText } from "./chatText";
import { deltasOf, markdownAnswer } from "./chatStreamBench";

// What the chat draws while a long answer streams in: a 20,000-word answer written 750 times, as the
// assistant writes the gathered deltas every 40 ms over half a minute. Each write should cost what its
// new text costs, not what the whole answer costs. Run with `npx vitest bench --run src/ai/assistant/chatText.bench.ts`.

const writes = deltasOf(markdownAnswer(20000), 750);

describe("an answer streaming into the chat", () => {
  bench(
    "750 writes of a 20,000-word answer",
    () => {
      const host = document.createElement("div");
      const root = createRoot(host);
      let text = "";
      for (const piece of writes) {
        text += piece;
        const shown = text;
        flushSync(() => root.render(createElement(ChatText, { text: shown, onLink: () => {} })));
      }
      root.unmount();
    },
    { iterations: 3, warmupIterations: 0 },
  );
});
