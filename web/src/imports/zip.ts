// Reading the entries of a zip that came from outside. The entries are found through the zip's
// central directory, which states every entry's sizes and where it lies even when the zip was
// written as a stream (an export's entries then carry no sizes before their data, and finding
// their ends by looking for the next header's signature is slow and is fooled by compressed bytes
// that happen to look like one). A local header that states other sizes than the directory makes
// the zip damaged.
//
// Only the entries the caller wants are inflated, and they are counted on the bytes that actually
// come out, never on the sizes the zip states: a hostile zip states small sizes and inflates to
// gigabytes. A deflated entry is inflated in one go into room one byte longer than the most it may
// give (the least of its stated size, the entry cap and what is left of the allowance), so an entry
// that goes over is seen at its first byte too many and never takes more room than that. The room
// is shared by the entries of one zip and grows only with what they actually inflate to.
import { inflateSync } from "fflate";

// Why a zip could not be read: "damaged" (not a zip, or an entry that inflates past its stated
// size or fails to inflate), "total" (more inflated bytes than the caller's running allowance).
export class ZipReadError extends Error {
  constructor(readonly kind: "damaged" | "total") {
    super(kind === "damaged" ? "That zip is damaged" : "That zip is too big");
  }
}

export interface ZipEntryInfo {
  name: string;
  // Whether the name ends with "/" (a folder entry).
  folder: boolean;
  // The uncompressed size the zip's directory states (not trusted: what comes out is counted).
  stated: number;
  // Modification time in milliseconds.
  modified: number;
}

// Bytes inflated so far across several zips (the export and the zips inside it), and the most allowed.
export interface InflateBudget {
  used: number;
  cap: number;
}

export interface ZipReadOptions {
  // Called for every entry, folders included, in the order of the zip's directory; true inflates it.
  want: (entry: ZipEntryInfo) => boolean;
  // Called once a wanted entry is whole.
  take: (entry: ZipEntryInfo, bytes: Uint8Array) => void;
  // The most one entry may inflate to.
  entryCap: number;
  // Called when a wanted entry inflates past `entryCap`; the entry is then left out. Without it the
  // whole zip is refused as damaged.
  tooBig?: (entry: ZipEntryInfo) => void;
  budget?: InflateBudget;
}

const LOCAL_HEADER = 0x04034b50;
const CENTRAL_HEADER = 0x02014b50;
const EMPTY_ZIP = 0x06054b50;
const ZIP64_END = 0x06064b50;
const ZIP64_LOCATOR = 0x07064b50;
const STORED = 0;
const DEFLATED = 8;
// Deflate gives at most 1,032 bytes for each byte it reads (plus a block's worth).
const MOST_RATIO = 1032;
const FIRST_ROOM = 64 * 1024;
const UNKNOWN32 = 0xffffffff;

// Room to inflate into, shared by the entries of one zip.
interface Room {
  buffer: Uint8Array;
}

// Inflates `data` into at most `most + 1` bytes: the whole entry when it gives `most` or fewer,
// else its first `most + 1` bytes, which is enough to tell that it is over. The room is grown (and
// the entry inflated again) only when the entry fills it, so it never outgrows the largest entry by
// more than twice. An entry that fills nearly all the room is given the room itself rather than a
// copy (a deck's collection is tens of megabytes), and the next entry starts a room of its own.
// Throws when the data is not deflate.
function inflateWithin(data: Uint8Array, most: number, stated: number, room: Room): Uint8Array {
  const cap = most + 1;
  // The stated size is only a first guess at the room, bounded by what the data could give.
  const guess = Math.min(stated + 1, data.length * MOST_RATIO + 65_536);
  let size = Math.min(cap, Math.max(FIRST_ROOM, guess, room.buffer.length));
  for (;;) {
    if (room.buffer.length < size) room.buffer = new Uint8Array(size);
    const out = inflateSync(data, { out: room.buffer.subarray(0, size) });
    if (out.length < size || size === cap) {
      if (out.length < room.buffer.length * 0.9) return out.slice();
      room.buffer = new Uint8Array(0);
      return out;
    }
    size = Math.min(cap, size * 2);
  }
}

const u16 = (b: Uint8Array, at: number) => b[at]! | (b[at + 1]! << 8);
const u32 = (b: Uint8Array, at: number) => (b[at]! | (b[at + 1]! << 8) | (b[at + 2]! << 16) | (b[at + 3]! << 24)) >>> 0;
const u64 = (b: Uint8Array, at: number) => u32(b, at) + u32(b, at + 4) * 2 ** 32;

// Where the zip's closing record (the end of the central directory) starts, within the last 65,557
// bytes, or -1: a zip cut short, a download that stopped half way, has none.
function endRecord(bytes: Uint8Array): number {
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 65_557); at--)
    if (bytes[at] === 0x50 && bytes[at + 1] === 0x4b && bytes[at + 2] === 0x05 && bytes[at + 3] === 0x06) return at;
  return -1;
}

interface CentralEntry {
  name: string;
  method: number;
  packed: number;
  size: number;
  // Where the entry's local header starts.
  offset: number;
  modified: number;
}

const utf8 = new TextDecoder("utf-8");
// Names are UTF-8 when the entry says so, else read a byte to a character.
const nameOf = (bytes: Uint8Array, unicode: boolean) => (unicode ? utf8.decode(bytes) : Array.from(bytes, (b) => String.fromCharCode(b)).join(""));

// The DOS date and time of an entry in milliseconds, as a local time.
function modifiedOf(dos: number): number {
  const t = new Date((dos >>> 25) + 1980, ((dos >>> 21) & 15) - 1, (dos >>> 16) & 31, (dos >>> 11) & 31, (dos >>> 5) & 63, (dos & 31) << 1).getTime();
  return Number.isNaN(t) ? 0 : t;
}

const damaged = (): never => {
  throw new ZipReadError("damaged");
};

// The central directory's entries, in order. Every read is checked against the zip's length.
function centralEntries(bytes: Uint8Array, end: number): CentralEntry[] {
  if (end + 22 > bytes.length) damaged();
  let count = u16(bytes, end + 10);
  let length = u32(bytes, end + 12);
  let start = u32(bytes, end + 16);
  if (count === 0xffff || length === UNKNOWN32 || start === UNKNOWN32) {
    // A zip64 directory: its own closing record, found through the locator just before ours.
    const locator = end - 20;
    if (locator < 0 || u32(bytes, locator) !== ZIP64_LOCATOR) damaged();
    const at = u64(bytes, locator + 8);
    if (at + 56 > locator || u32(bytes, at) !== ZIP64_END) damaged();
    count = u64(bytes, at + 32);
    length = u64(bytes, at + 40);
    start = u64(bytes, at + 48);
  }
  if (start + length > bytes.length) damaged();
  const out: CentralEntry[] = [];
  let at = start;
  const stop = start + length;
  for (let i = 0; i < count; i++) {
    if (at + 46 > stop || u32(bytes, at) !== CENTRAL_HEADER) damaged();
    const flags = u16(bytes, at + 8);
    const nameLength = u16(bytes, at + 28);
    const extraLength = u16(bytes, at + 30);
    const next = at + 46 + nameLength + extraLength + u16(bytes, at + 32);
    if (next > stop) damaged();
    let packed = u32(bytes, at + 20);
    let size = u32(bytes, at + 24);
    let offset = u32(bytes, at + 42);
    if (packed === UNKNOWN32 || size === UNKNOWN32 || offset === UNKNOWN32) {
      // The zip64 extra field holds, in this order, the sizes and offset the header could not.
      let found = false;
      for (let x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength; x += 4 + u16(bytes, x + 2)) {
        if (u16(bytes, x) !== 1) continue;
        let field = x + 4;
        const fieldEnd = field + u16(bytes, x + 2);
        const take = () => {
          if (field + 8 > fieldEnd) damaged();
          const v = u64(bytes, field);
          field += 8;
          return v;
        };
        if (size === UNKNOWN32) size = take();
        if (packed === UNKNOWN32) packed = take();
        if (offset === UNKNOWN32) offset = take();
        found = true;
        break;
      }
      if (!found) damaged();
    }
    out.push({
      name: nameOf(bytes.subarray(at + 46, at + 46 + nameLength), (flags & 0x800) !== 0),
      method: u16(bytes, at + 10),
      packed,
      size,
      offset,
      modified: modifiedOf(u32(bytes, at + 12)),
    });
    at = next;
  }
  return out;
}

// The bytes of an entry as they lie in the zip, checked against its local header.
function packedBytes(bytes: Uint8Array, entry: CentralEntry): Uint8Array {
  const at = entry.offset;
  if (at + 30 > bytes.length || u32(bytes, at) !== LOCAL_HEADER) damaged();
  const flags = u16(bytes, at + 6);
  // Without a data descriptor the local header states the sizes too, and they must agree.
  if ((flags & 8) === 0) {
    const packed = u32(bytes, at + 18);
    const size = u32(bytes, at + 22);
    if ((packed !== UNKNOWN32 && packed !== entry.packed) || (size !== UNKNOWN32 && size !== entry.size)) damaged();
  }
  const start = at + 30 + u16(bytes, at + 26) + u16(bytes, at + 28);
  if (start + entry.packed > bytes.length) damaged();
  return bytes.subarray(start, start + entry.packed);
}

// A wanted entry's packed bytes and the most it may give, or null when it is not wanted.
interface Wanted {
  info: ZipEntryInfo;
  entry: CentralEntry;
  packed: Uint8Array;
  most: number;
}

// The zip's entries in directory order, each asked of `want`; null for an empty zip.
function entriesOf(bytes: Uint8Array): CentralEntry[] | null {
  const sig = bytes.length >= 4 ? u32(bytes, 0) : 0;
  if (sig === EMPTY_ZIP && bytes.length >= 22) return null;
  const end = endRecord(bytes);
  if (sig !== LOCAL_HEADER || end < 0) damaged();
  return centralEntries(bytes, end);
}

function wanted(bytes: Uint8Array, entry: CentralEntry, options: ZipReadOptions, budget: InflateBudget): Wanted | null {
  const info: ZipEntryInfo = { name: entry.name, folder: entry.name.endsWith("/"), stated: entry.size, modified: entry.modified };
  if (!options.want(info)) return null;
  if (entry.method !== STORED && entry.method !== DEFLATED) damaged();
  const packed = packedBytes(bytes, entry);
  // What comes out may go no more than one byte past the most the entry may give.
  const most = Math.min(entry.size, options.entryCap, Math.max(0, budget.cap - budget.used));
  return { info, entry, packed, most };
}

// Counts what an entry gave and hands it on when it is within its bounds.
function taken({ info, entry }: Wanted, out: Uint8Array, options: ZipReadOptions, budget: InflateBudget): void {
  budget.used += out.length;
  if (budget.used > budget.cap) throw new ZipReadError("total");
  if (out.length > entry.size) damaged();
  if (out.length > options.entryCap) {
    if (!options.tooBig) return damaged();
    options.tooBig(info);
    return;
  }
  if (out.length !== entry.size) damaged();
  options.take(info, entry.method === STORED ? out.slice() : out);
}

// Reads `bytes` as a zip, handing each wanted entry to `take`. Throws `ZipReadError`, or whatever
// `want`, `take` or `tooBig` throw.
export function readZip(bytes: Uint8Array, options: ZipReadOptions): void {
  const entries = entriesOf(bytes);
  if (!entries) return;
  const budget = options.budget ?? { used: 0, cap: Number.POSITIVE_INFINITY };
  const room: Room = { buffer: new Uint8Array(0) };
  for (const entry of entries) {
    const w = wanted(bytes, entry, options, budget);
    if (!w) continue;
    let out: Uint8Array;
    if (entry.method === STORED) out = w.packed.subarray(0, w.most + 1);
    else {
      try {
        out = inflateWithin(w.packed, w.most, entry.size, room);
      } catch {
        return damaged();
      }
    }
    taken(w, out, options, budget);
  }
}

// How much of a deflated entry goes into the page's inflater at a time. The inflater gives all
// that one piece inflates to before it can be stopped, so a piece this small keeps a zip bomb's
// overshoot to some 16 MB however far the entry would go.
const FEED = 16 * 1024;

// The page's own inflater of raw deflate, or null where there is none (WebKit has one; the
// test page may not). It runs natively, many times faster than inflating in script.
function nativeInflater(): DecompressionStream | null {
  if (typeof DecompressionStream !== "function") return null;
  try {
    return new DecompressionStream("deflate-raw");
  } catch {
    return null;
  }
}

// As `inflateWithin`, through the page's inflater: what comes out is counted as it comes and the
// inflating stopped at the first byte past `most`. The room starts at the stated size (bounded by
// what the data could give) and grows by doubling only when the entry gives more.
async function inflateNatively(data: Uint8Array, most: number, stated: number, inflater: DecompressionStream): Promise<Uint8Array> {
  const cap = most + 1;
  let room = new Uint8Array(Math.min(cap, Math.max(FIRST_ROOM, Math.min(stated + 1, data.length * MOST_RATIO + 65_536))));
  let filled = 0;
  const writer = inflater.writable.getWriter();
  const reader = inflater.readable.getReader();
  // Fed piece by piece while the output is read; a stopped read makes the next write fail.
  void (async () => {
    for (let at = 0; at < data.length; at += FEED) await writer.write(data.subarray(at, Math.min(data.length, at + FEED)) as Uint8Array<ArrayBuffer>);
    await writer.close();
  })().catch(() => undefined);
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const take = Math.min(value.length, cap - filled);
    if (filled + take > room.length) {
      const grown = new Uint8Array(Math.min(cap, Math.max(room.length * 2, filled + take)));
      grown.set(room.subarray(0, filled));
      room = grown;
    }
    room.set(value.subarray(0, take), filled);
    filled += take;
    if (filled === cap) {
      await reader.cancel().catch(() => undefined);
      break;
    }
  }
  // A room the entry nearly fills is handed over as it is rather than copied.
  return filled >= room.length * 0.9 ? room.subarray(0, filled) : room.slice(0, filled);
}

// As `readZip`, inflating with the page's own inflater where it has one (else as `readZip` does).
// What is handed to `take`, and every error, is the same as `readZip`'s.
export async function readZipAsync(bytes: Uint8Array, options: ZipReadOptions): Promise<void> {
  if (!nativeInflater()) return readZip(bytes, options);
  const entries = entriesOf(bytes);
  if (!entries) return;
  const budget = options.budget ?? { used: 0, cap: Number.POSITIVE_INFINITY };
  for (const entry of entries) {
    const w = wanted(bytes, entry, options, budget);
    if (!w) continue;
    let out: Uint8Array;
    if (entry.method === STORED) out = w.packed.subarray(0, w.most + 1);
    else {
      try {
        out = await inflateNatively(w.packed, w.most, entry.size, nativeInflater()!);
      } catch {
        return damaged();
      }
    }
    taken(w, out, options, budget);
  }
}
