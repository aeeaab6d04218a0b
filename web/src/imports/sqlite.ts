// A small read-only reader of the SQLite file format: the tables of a database file, nothing else.
// Every read is checked against the page it lies in and the file's length, pages are never visited
// twice, and each limit ends the read with a sentence, so a damaged or hostile file cannot make it
// loop, read past the end or take unbounded memory.

export class CollectionError extends Error {}

export const DAMAGED = "That collection is damaged";
export const NOT_A_COLLECTION = "That file is not an Anki collection";
export const BAD_ENCODING = "That collection uses a text encoding Tuvora cannot read";
export const TOO_MANY_ROWS = "That collection has more cards than Tuvora will read at once";

export const MAX_ROWS = 400_000;
export const MAX_SCHEMA_ENTRIES = 10_000;
export const MAX_DEPTH = 40;
export const MAX_PAYLOAD = 64 * 1024 * 1024;

const MAGIC = "SQLite format 3\u0000";
// The bytes of an integer of each serial type from 1 to 6.
const INT_BYTES = [0, 1, 2, 3, 4, 6, 8];

export type Value = null | number | string | Uint8Array;
export type Row = Record<string, Value>;

interface Table {
  name: string;
  root: number;
  columns: string[];
  // The column that stands for the row id, or -1.
  rowIdColumn: number;
}

const damaged = (): never => {
  throw new CollectionError(DAMAGED);
};

const utf8 = new TextDecoder("utf-8");

export class CollectionReader {
  private readonly bytes: Uint8Array;
  private readonly view: DataView;
  readonly pageSize: number;
  readonly usable: number;
  readonly pageCount: number;
  private tables: Map<string, Table> | null = null;
  // The length of the variable-length integer read last (returned through here rather than in a
  // new array for every cell).
  private read = 0;

  constructor(bytes: Uint8Array) {
    if (bytes.length < 512) throw new CollectionError(NOT_A_COLLECTION);
    for (let i = 0; i < 16; i++) if (bytes[i] !== MAGIC.charCodeAt(i)) throw new CollectionError(NOT_A_COLLECTION);
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const raw = this.view.getUint16(16);
    const size = raw === 1 ? 65_536 : raw;
    if (size < 512 || size > 65_536 || (size & (size - 1)) !== 0) throw new CollectionError(NOT_A_COLLECTION);
    const encoding = this.view.getUint32(56);
    if (encoding !== 0 && encoding !== 1) throw new CollectionError(BAD_ENCODING);
    this.pageSize = size;
    this.usable = size - bytes[20]!;
    if (this.usable < 480) damaged();
    this.pageCount = Math.max(1, Math.floor(bytes.length / size));
  }

  // The start of a page in the file; a number out of range is damage.
  private pageStart(page: number): number {
    if (!Number.isInteger(page) || page < 1 || page > this.pageCount) damaged();
    const start = (page - 1) * this.pageSize;
    if (start + this.pageSize > this.bytes.length) damaged();
    return start;
  }

  private u8(at: number, end: number): number {
    if (at < 0 || at >= end) damaged();
    return this.bytes[at]!;
  }
  private u16(at: number, end: number): number {
    if (at < 0 || at + 2 > end) damaged();
    return this.view.getUint16(at);
  }
  private u32(at: number, end: number): number {
    if (at < 0 || at + 4 > end) damaged();
    return this.view.getUint32(at);
  }

  // A variable-length integer at `at`, read no further than `end`; its length is left in `read`.
  private varint(at: number, end: number): number {
    // Up to seven bytes (49 bits) add up exactly as a number; longer ones, rare, as a big integer.
    let small = 0;
    for (let i = 0; i < 7; i++) {
      const b = this.u8(at + i, end);
      small = small * 128 + (b & 0x7f);
      if ((b & 0x80) === 0) {
        this.read = i + 1;
        return small;
      }
    }
    let value = BigInt(small);
    const b = this.u8(at + 7, end);
    value = (value << 7n) | BigInt(b & 0x7f);
    if ((b & 0x80) === 0) {
      this.read = 8;
      return toNumber(value);
    }
    value = (value << 8n) | BigInt(this.u8(at + 8, end));
    this.read = 9;
    return toNumber(BigInt.asIntN(64, value));
  }

  // Visits every cell of the table B-tree rooted at `root`, in order.
  private walk(root: number, visit: (rowId: number, payload: Uint8Array) => void): void {
    const seen = new Set<number>();
    const step = (page: number, depth: number): void => {
      if (depth > MAX_DEPTH || seen.has(page)) damaged();
      seen.add(page);
      const start = this.pageStart(page);
      const end = start + this.usable;
      const header = start + (page === 1 ? 100 : 0);
      const type = this.u8(header, end);
      const cells = this.u16(header + 3, end);
      if (type === 13) {
        for (let i = 0; i < cells; i++) {
          const cell = start + this.u16(header + 8 + 2 * i, end);
          const size = this.varint(cell, end);
          const a = this.read;
          const rowId = this.varint(cell + a, end);
          visit(rowId, this.payload(cell + a + this.read, size, end));
        }
      } else if (type === 5) {
        for (let i = 0; i < cells; i++) {
          const cell = start + this.u16(header + 12 + 2 * i, end);
          step(this.u32(cell, end), depth + 1);
        }
        step(this.u32(header + 8, end), depth + 1);
      } else damaged();
    };
    step(root, 1);
  }

  // The payload of `size` bytes starting at `at`, with its overflow pages followed.
  private payload(at: number, size: number, end: number): Uint8Array {
    if (size < 0 || size > MAX_PAYLOAD) damaged();
    const u = this.usable;
    const x = u - 35;
    const m = Math.floor(((u - 12) * 32) / 255) - 23;
    let local = size;
    if (size > x) {
      const k = m + ((size - m) % (u - 4));
      local = k <= x ? k : m;
    }
    if (at + local > end) damaged();
    if (local === size) return this.bytes.subarray(at, at + size);
    // More than every page of the file could hold is damage, found before anything is allocated.
    if (size - local > this.pageCount * (u - 4)) damaged();
    const out = new Uint8Array(size);
    out.set(this.bytes.subarray(at, at + local));
    let filled = local;
    let next = this.u32(at + local, end);
    let hops = 0;
    while (filled < size) {
      if (next === 0 || ++hops > this.pageCount) damaged();
      const start = this.pageStart(next);
      const pageEnd = start + this.usable;
      const take = Math.min(u - 4, size - filled);
      if (start + 4 + take > pageEnd) damaged();
      out.set(this.bytes.subarray(start + 4, start + 4 + take), filled);
      filled += take;
      next = this.u32(start, pageEnd);
    }
    return out;
  }

  // The values of a record. A column `wanted` marks false is stepped over, not decoded, and read as null.
  private record(p: Uint8Array, wanted?: readonly boolean[]): Value[] {
    const headerSize = recordVarint(p, 0, p.length);
    if (headerSize < recordRead || headerSize > p.length) damaged();
    let at = recordRead;
    let body = headerSize;
    const values: Value[] = [];
    while (at < headerSize) {
      const t = recordVarint(p, at, headerSize);
      at += recordRead;
      if (t === 0) values.push(null);
      else if (t === 8) values.push(0);
      else if (t === 9) values.push(1);
      else {
        const len = t <= 6 ? INT_BYTES[t]! : t === 7 ? 8 : t >= 12 ? (t - (t % 2 === 0 ? 12 : 13)) / 2 : -1;
        if (len < 0 || body + len > p.length) damaged();
        if (wanted && !wanted[values.length]) values.push(null);
        else if (t <= 6) values.push(signed(p, body, len));
        else if (t === 7) values.push(new DataView(p.buffer, p.byteOffset + body, 8).getFloat64(0));
        else if (t % 2 === 0) values.push(p.subarray(body, body + len));
        else values.push(utf8.decode(p.subarray(body, body + len)));
        body += len;
      }
    }
    return values;
  }

  private schema(): Map<string, Table> {
    if (this.tables) return this.tables;
    const tables = new Map<string, Table>();
    let entries = 0;
    this.walk(1, (_rowId, payload) => {
      if (++entries > MAX_SCHEMA_ENTRIES) damaged();
      const [type, , name, root, sql] = this.record(payload);
      if (type !== "table" || typeof name !== "string" || typeof root !== "number" || root < 1) return;
      const { columns, rowIdColumn } = columnsOf(typeof sql === "string" ? sql : "");
      const key = name.toLowerCase();
      if (!tables.has(key)) tables.set(key, { name, root, columns, rowIdColumn });
    });
    return (this.tables = tables);
  }

  private rowOf(table: Table, rowId: number, payload: Uint8Array, wanted?: readonly boolean[]): Row {
    const values = this.record(payload, wanted);
    const row: Row = {};
    const { columns, rowIdColumn } = table;
    for (let i = 0; i < columns.length; i++) {
      if (wanted && !wanted[i]) continue;
      row[columns[i]!] = i === rowIdColumn ? rowId : (values[i] ?? null);
    }
    return row;
  }

  hasTable(name: string): boolean {
    return this.schema().has(name.toLowerCase());
  }

  // Every row of a table as a map from lower-case column names to values; `limit` rows at most. With
  // `columns` only those are read: the others' text and bytes are never decoded.
  rows(name: string, { limit = MAX_ROWS, columns }: { limit?: number; columns?: readonly string[] } = {}): Row[] {
    const table = this.schema().get(name.toLowerCase());
    if (!table) return [];
    const wanted = columns && table.columns.map((c) => columns.includes(c));
    const out: Row[] = [];
    this.walk(table.root, (rowId, payload) => {
      if (out.length >= limit) throw new CollectionError(TOO_MANY_ROWS);
      out.push(this.rowOf(table, rowId, payload, wanted));
    });
    return out;
  }

  // The first row of a table, or null.
  firstRow(name: string): Row | null {
    const table = this.schema().get(name.toLowerCase());
    if (!table) return null;
    let first: Row | null = null;
    const stop = new Error("first row");
    try {
      this.walk(table.root, (rowId, payload) => {
        first = this.rowOf(table, rowId, payload);
        throw stop;
      });
    } catch (e) {
      if (e !== stop) throw e;
    }
    return first;
  }
}

// The length of the variable-length integer `recordVarint` read last.
let recordRead = 0;

// A variable-length integer within a record's own bytes, as the reader's own: seven bytes as a
// number, the rare longer ones as a big integer.
function recordVarint(p: Uint8Array, at: number, end: number): number {
  let small = 0;
  for (let i = 0; i < 7; i++) {
    if (at + i >= end) damaged();
    const b = p[at + i]!;
    small = small * 128 + (b & 0x7f);
    if ((b & 0x80) === 0) {
      recordRead = i + 1;
      return small;
    }
  }
  if (at + 7 >= end) damaged();
  let value = BigInt(small);
  const b = p[at + 7]!;
  value = (value << 7n) | BigInt(b & 0x7f);
  if ((b & 0x80) === 0) {
    recordRead = 8;
    return toNumber(value);
  }
  if (at + 8 >= end) damaged();
  value = (value << 8n) | BigInt(p[at + 8]!);
  recordRead = 9;
  return toNumber(BigInt.asIntN(64, value));
}

// A big-endian signed integer of `len` bytes (1 to 8).
function signed(p: Uint8Array, at: number, len: number): number {
  if (len <= 6) {
    // Up to 48 bits: exact as a number, the top bit giving the sign.
    let v = 0;
    for (let i = 0; i < len; i++) v = v * 256 + p[at + i]!;
    const half = 2 ** (len * 8 - 1);
    return v >= half ? v - half * 2 : v;
  }
  let v = 0n;
  for (let i = 0; i < len; i++) v = (v << 8n) | BigInt(p[at + i]!);
  return toNumber(BigInt.asIntN(len * 8, v));
}

function toNumber(v: bigint): number {
  return Number(v);
}

// The columns of a table from its creating statement.
export function columnsOf(sql: string): { columns: string[]; rowIdColumn: number } {
  const open = sql.indexOf("(");
  const close = sql.lastIndexOf(")");
  if (open < 0 || close <= open) return { columns: [], rowIdColumn: -1 };
  const inner = sql.slice(open + 1, close);
  const parts: string[] = [];
  let depth = 0;
  let quote: string | null = null;
  let current = "";
  for (const ch of inner) {
    if (quote) {
      if (ch === quote) quote = null;
    } else if (ch === "'" || ch === '"' || ch === "`") quote = ch;
    else if (ch === "[") quote = "]";
    else if (ch === "(") depth++;
    else if (ch === ")") depth = Math.max(0, depth - 1);
    else if (ch === "," && depth === 0) {
      parts.push(current);
      current = "";
      continue;
    }
    current += ch;
  }
  parts.push(current);
  const columns: string[] = [];
  let rowIdColumn = -1;
  for (const raw of parts) {
    const part = raw.trim();
    if (/^(?:constraint|primary\s+key|unique|check|foreign\s+key)\b/i.test(part) || part === "") continue;
    const m = /^(?:"((?:[^"]|"")*)"|`([^`]*)`|\[([^\]]*)\]|'((?:[^']|'')*)'|(\S+))\s*([\s\S]*)$/.exec(part);
    if (!m) continue;
    const name = (m[1] ?? m[2] ?? m[3] ?? m[4] ?? m[5] ?? "").toLowerCase();
    if (/^integer\s+primary\s+key\b/i.test(m[6] ?? "")) rowIdColumn = columns.length;
    columns.push(name);
  }
  return { columns, rowIdColumn };
}
