// Reading the entries of a zip that came from outside. Only the entries the caller wants are
// inflated, and they are counted on the bytes that actually come out, never on the sizes the zip
// states: a hostile zip states small sizes and inflates to gigabytes. The compressed bytes are fed
// in small pieces, so no single step can inflate more than about a thousand times a piece before
// the count sees it, and an entry is stopped as soon as it goes over.
import { Inflate, Unzip, UnzipPassThrough, type AsyncFlateStreamHandler, type UnzipDecoder } from "fflate";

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
  // The uncompressed size the zip states, when it states one before the data.
  stated: number | null;
  // Modification time in milliseconds.
  modified: number;
}

// Bytes inflated so far across several zips (the export and the zips inside it), and the most allowed.
export interface InflateBudget {
  used: number;
  cap: number;
}

export interface ZipReadOptions {
  // Called for every entry, folders included, in the order they sit in the zip; true inflates it.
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

const PIECE = 16 * 1024;
const LOCAL_HEADER = 0x04034b50;
const EMPTY_ZIP = 0x06054b50;

// Deflate that can be stopped: once stopped, what is still pushed is dropped without inflating it.
class StoppableInflate implements UnzipDecoder {
  static compression = 8;
  ondata: AsyncFlateStreamHandler = () => undefined;
  private stopped = false;
  private readonly inflate = new Inflate((data, final) => this.ondata(null, data, final));
  push(chunk: Uint8Array, final: boolean): void {
    if (this.stopped) return;
    try {
      this.inflate.push(chunk, final);
    } catch (e) {
      this.ondata(e as Parameters<AsyncFlateStreamHandler>[0], new Uint8Array(0), true);
    }
  }
  terminate = () => {
    this.stopped = true;
  };
}

// Whether the zip ends with its closing record (the end of the central directory, within the last
// 65,557 bytes): a zip cut short, a download that stopped half way, has none.
function hasEnd(bytes: Uint8Array): boolean {
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 65_557); at--)
    if (bytes[at] === 0x50 && bytes[at + 1] === 0x4b && bytes[at + 2] === 0x05 && bytes[at + 3] === 0x06) return true;
  return false;
}

const signature = (bytes: Uint8Array) => (bytes.length >= 4 ? (bytes[0]! | (bytes[1]! << 8) | (bytes[2]! << 16) | (bytes[3]! << 24)) >>> 0 : 0);

// Reads `bytes` as a zip, handing each wanted entry to `take`. Throws `ZipReadError`, or whatever
// `want`, `take` or `tooBig` throw.
export function readZip(bytes: Uint8Array, options: ZipReadOptions): void {
  const sig = signature(bytes);
  if (sig === EMPTY_ZIP && bytes.length >= 22) return;
  if (sig !== LOCAL_HEADER || !hasEnd(bytes)) throw new ZipReadError("damaged");
  const budget = options.budget ?? { used: 0, cap: Number.POSITIVE_INFINITY };
  let failure: unknown = null;
  const unzip = new Unzip();
  unzip.register(UnzipPassThrough);
  unzip.register(StoppableInflate);
  unzip.onfile = (file) => {
    if (failure) return;
    const info: ZipEntryInfo = {
      name: file.name,
      folder: file.name.endsWith("/"),
      stated: typeof file.originalSize === "number" ? file.originalSize : null,
      modified: file.mtime instanceof Date && !Number.isNaN(file.mtime.getTime()) ? file.mtime.getTime() : 0,
    };
    let wanted: boolean;
    try {
      wanted = options.want(info);
    } catch (e) {
      failure = e;
      return;
    }
    if (!wanted) return;
    const chunks: Uint8Array[] = [];
    let size = 0;
    let done = false;
    file.ondata = (err, chunk, final) => {
      if (failure || done) return;
      if (err) {
        failure = new ZipReadError("damaged");
        return;
      }
      size += chunk.length;
      budget.used += chunk.length;
      if (budget.used > budget.cap) failure = new ZipReadError("total");
      else if (info.stated !== null && size > info.stated) failure = new ZipReadError("damaged");
      else if (size > options.entryCap) {
        done = true;
        if (options.tooBig) {
          try {
            options.tooBig(info);
          } catch (e) {
            failure = e;
          }
        } else failure = new ZipReadError("damaged");
      }
      if (failure || done) {
        file.terminate();
        return;
      }
      chunks.push(chunk);
      if (!final) return;
      done = true;
      if (info.stated !== null && size !== info.stated) {
        failure = new ZipReadError("damaged");
        return;
      }
      const whole = new Uint8Array(size);
      let at = 0;
      for (const c of chunks) {
        whole.set(c, at);
        at += c.length;
      }
      chunks.length = 0;
      try {
        options.take(info, whole);
      } catch (e) {
        failure = e;
      }
    };
    file.start();
  };
  try {
    for (let at = 0; at < bytes.length && !failure; at += PIECE) unzip.push(bytes.subarray(at, at + PIECE), at + PIECE >= bytes.length);
  } catch {
    failure ??= new ZipReadError("damaged");
  }
  if (failure) throw failure;
}
