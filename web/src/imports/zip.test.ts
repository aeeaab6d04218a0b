import { describe, expect, it } from "vitest";
import { strToU8, zipSync, Zip, ZipDeflate } from "fflate";
import { readZip, readZipAsync, ZipReadError, type ZipReadOptions } from "./zip";

// Sets the uncompressed size every header of the zip's first entry states (a zip bomb states a
// small one).
function stateSize(bytes: Uint8Array, size: number): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  view.setUint32(22, size, true);
  for (let at = bytes.length - 46; at >= 0; at--)
    if (view.getUint32(at, true) === 0x02014b50) {
      view.setUint32(at + 24, size, true);
      break;
    }
  return bytes;
}

// The first deflated entry's packed bytes spoiled half way through.
function spoilData(bytes: Uint8Array): Uint8Array {
  const start = 30 + (bytes[26]! | (bytes[27]! << 8));
  for (let i = 0; i < 64; i++) bytes[start + 40 + i] = 0xff;
  return bytes;
}

// A zip written as a stream: sizes after each entry's data.
function streamed(entries: Record<string, Uint8Array>): Uint8Array {
  const parts: Uint8Array[] = [];
  const zip = new Zip((err, chunk) => {
    if (err) throw err;
    parts.push(chunk);
  });
  for (const [name, bytes] of Object.entries(entries)) {
    const entry = new ZipDeflate(name, { level: 6 });
    zip.add(entry);
    entry.push(bytes, true);
  }
  zip.end();
  const whole = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (whole.set(p, at), at + p.length), 0);
  return whole;
}

const text = (n: number) => strToU8(Array.from({ length: n }, (_, i) => `line ${i} of the notes\n`).join(""));
const noise = (n: number) => {
  let seed = 5;
  return Uint8Array.from({ length: n }, () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) >>> 23);
};

// What reading a zip gives: the entries taken and left out, or the kind of error.
type Outcome = { taken: Record<string, number[]>; over: string[] } | { error: string };

async function outcome(read: (bytes: Uint8Array, options: ZipReadOptions) => void | Promise<void>, bytes: Uint8Array, options: Partial<ZipReadOptions>): Promise<Outcome> {
  const taken: Record<string, number[]> = {};
  const over: string[] = [];
  try {
    await read(bytes.slice(), {
      want: () => true,
      take: (e, data) => void (taken[e.name] = [data.length, data.reduce((sum, b) => (sum * 31 + b) % 1_000_003, 0)]),
      entryCap: 1e9,
      tooBig: (e) => void over.push(e.name),
      ...options,
    });
    return { taken, over };
  } catch (e) {
    return { error: e instanceof ZipReadError ? e.kind : String(e) };
  }
}

describe("reading a zip with the page's inflater and in script", () => {
  it("has the page's inflater under test", () => {
    expect(typeof DecompressionStream).toBe("function");
  });

  // Each zip with what it must give: its entries taken (the names, and those left out as too big),
  // or an error.
  it.each<[string, () => Uint8Array, Partial<ZipReadOptions>, { names: string[]; over?: string[] } | { error: string }]>([
    ["stored and deflated entries", () => zipSync({ "a.md": [text(50), { level: 0 }], "b.md": text(3000), "c/": new Uint8Array(0) }), {}, { names: ["a.md", "b.md", "c/"] }],
    ["an entry far larger than one piece fed to the inflater", () => zipSync({ "big.bin": noise(300_000), "rest.md": text(40_000) }), {}, { names: ["big.bin", "rest.md"] }],
    ["sizes written after the data", () => streamed({ "one.md": text(10), "two.md": text(8000) }), {}, { names: ["one.md", "two.md"] }],
    ["an empty entry", () => zipSync({ "empty.md": new Uint8Array(0) }), {}, { names: ["empty.md"] }],
    ["only the wanted entry", () => zipSync({ "a.md": text(20), "b.md": text(30) }), { want: (e) => e.name === "b.md" }, { names: ["b.md"] }],
    ["a bomb that states a small size", () => stateSize(zipSync({ "bomb.bin": new Uint8Array(5_000_000) }), 1000), {}, { error: "damaged" }],
    ["an entry that gives less than it states", () => stateSize(zipSync({ "short.md": text(100) }), 1_000_000), {}, { error: "damaged" }],
    ["spoiled compressed bytes", () => spoilData(zipSync({ "spoilt.md": noise(20_000) })), {}, { error: "damaged" }],
    ["entries over their own cap left out", () => zipSync({ "a.md": text(4000), "c.md": text(5) }), { entryCap: 30_000 }, { names: ["c.md"], over: ["a.md"] }],
    ["an entry over its cap with no one to tell", () => zipSync({ "a.md": text(4000) }), { entryCap: 30_000, tooBig: undefined }, { error: "damaged" }],
    ["a running allowance used up", () => zipSync({ "a.md": text(3000), "b.md": text(3000) }), { budget: { used: 10_000, cap: 120_000 } }, { error: "total" }],
    ["not a zip", () => strToU8("plain words, not a zip"), {}, { error: "damaged" }],
  ])("%s", async (_name, make, options, expected) => {
    const bytes = make();
    const fresh = () => ({ ...options, ...(options.budget ? { budget: { ...options.budget } } : {}) });
    const inScript = await outcome(readZip, bytes, fresh());
    const natively = await outcome(readZipAsync, bytes, fresh());
    expect(natively).toEqual(inScript);
    if ("error" in expected) expect(inScript).toEqual(expected);
    else expect("taken" in inScript && { names: Object.keys(inScript.taken), over: inScript.over }).toEqual({ over: [], ...expected });
  });
});
