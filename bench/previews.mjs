// Page-side figures of cached previews in the real program: a preview of 3 MiB and one of 40 MiB,
// already in the cache, asked for again through the command bridge (goals < 30 ms and < 400 ms).
// Run through bench/run.
import { createHash, randomBytes } from "node:crypto";
import { mkdirSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome } from "../e2e/lib/harness.mjs";

const home = makeHome();
const notes = join(home.home, "Documents", "Tuvora");
mkdirSync(notes, { recursive: true });
const cache = join(home.env.XDG_CACHE_HOME, "com.marvosten.tuvora", "ql");

// A deck whose cache entry holds a PDF preview of `mib` MiB of text.
function cachedDeck(name, mib) {
  const file = join(notes, name);
  writeFileSync(file, "deck");
  const st = statSync(file, { bigint: true });
  const key = createHash("sha256").update(`v2|${realpathSync(file)}|${st.mtimeNs}|${st.size}`).digest("hex");
  const pdf = randomBytes(Math.floor((mib * 1024 * 1024 * 3) / 4)).toString("base64");
  mkdirSync(join(cache, key), { recursive: true });
  const record = { kind: "pdf", pages: [], pictures: [], width: null, height: null, labels: [], pdf, omitted: 0 };
  writeFileSync(join(cache, key, "preview.json"), JSON.stringify(record));
  return name;
}

const small = cachedDeck("small.pptx", 3);
const large = cachedDeck("large.pptx", 40);
const app = await launch({ home });
try {
  const r = await app.session.run(
    `
    const ipc = window.__TUVORA_IPC__;
    const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    async function hits(rel, n) {
      const times = [];
      for (let i = 0; i < n; i++) {
        const t = performance.now();
        const p = await ipc.invoke("quicklook_preview", { rel });
        times.push(performance.now() - t);
        if (p.kind !== "pdf") throw new Error("not a hit");
      }
      return median(times);
    }
    return { small: await hits(args[0], 9), large: await hits(args[1], 5) };
  `,
    small,
    large,
  );
  console.log(`cached 3 MiB preview through the bridge: median ${r.small.toFixed(1)} ms (goal < 30 ms)`);
  console.log(`cached 40 MiB preview through the bridge: median ${r.large.toFixed(0)} ms (goal < 400 ms)`);
} finally {
  await app.stop();
}
