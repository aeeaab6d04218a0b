// Test helpers of the shell: the file-system plug-in answered from real files, so that code above the
// bridge is tested against a real folder rather than a made-up one. Node only (Vitest).
import * as nodeFs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { FakeBridge, installFakeBridge, restoreBridge } from "./fake";
import type { fs } from "./plugins";

type WatchEvent = fs.WatchEvent;

interface Watcher {
  roots: string[];
  recursive: boolean;
  send: (event: WatchEvent) => void;
}

export interface DiskFs {
  // The temporary folder every path lives in; removed by `done`.
  readonly dir: string;
  // Answers the watchers as native code would after a change made outside the program.
  changed(type: WatchEvent["type"], ...paths: string[]): void;
  // Calls the plug-in received, newest last.
  readonly calls: FakeBridge["calls"];
  done(): void;
}

const errorText = (what: string, path: string, e: unknown) =>
  `failed to ${what} path: ${path} with error: ${(e as NodeJS.ErrnoException).code ?? String(e)}`;

function statJson(st: nodeFs.Stats, link: boolean) {
  return {
    isFile: st.isFile(),
    isDirectory: st.isDirectory(),
    isSymlink: link && st.isSymbolicLink(),
    size: st.size,
    mtime: Math.floor(st.mtimeMs),
    atime: Math.floor(st.atimeMs),
    ctime: Math.floor(st.ctimeMs),
    mode: st.mode,
    readonly: (st.mode & 0o200) === 0,
  };
}

const inside = (path: string, root: string) => path === root || path.startsWith(root.endsWith("/") ? root : root + "/");

// Answers the fs plug-in's commands on `fake` from node:fs. Paths outside `dir` are refused as the
// file scope refuses them. The options the notes layer adds behave as the plug-in's: `noReplace` on
// rename, `createNew` on whole writes, `within` (a folder the target's real parent must lie in) and each
// listed entry's `size` and `mtime`; with `plain`, they are ignored or left out, as a plug-in without
// them would.
export function answerFsFromDisk(fake: FakeBridge, dir: string, { plain = false } = {}): Pick<DiskFs, "changed"> {
  const real = nodeFs.realpathSync(dir);
  const watchers = new Map<number, Watcher>();
  let nextWatch = 1;

  const scope = (path: unknown): string => {
    if (typeof path !== "string" || !nodePath.isAbsolute(path)) throw `forbidden path: ${String(path)}`;
    const normal = nodePath.normalize(path);
    // Resolve what exists of the path, as the scope does, so a link cannot lead out.
    let head = normal;
    const rest: string[] = [];
    while (!nodeFs.existsSync(head) && head !== "/") {
      rest.unshift(nodePath.basename(head));
      head = nodePath.dirname(head);
    }
    const resolved = nodePath.join(nodeFs.realpathSync(head), ...rest);
    if (!inside(resolved, real) && !inside(normal, dir)) throw `forbidden path: ${path}`;
    return normal;
  };
  const within = (target: string, options: unknown) => {
    if (plain) return;
    const root = (options as { within?: unknown } | undefined)?.within;
    if (typeof root !== "string") return;
    let parent = nodePath.dirname(target);
    while (!nodeFs.existsSync(parent) && parent !== "/") parent = nodePath.dirname(parent);
    const realRoot = nodeFs.existsSync(root) ? nodeFs.realpathSync(root) : root;
    if (!inside(nodeFs.realpathSync(parent), realRoot)) throw `forbidden path: ${target} leaves ${root}`;
  };
  const emit = (type: WatchEvent["type"], paths: string[]) => {
    for (const w of watchers.values()) {
      const hit = paths.some((p) =>
        w.roots.some((r) => inside(p, r) && (w.recursive || p === r || nodePath.dirname(p) === r)),
      );
      if (hit) w.send({ type, paths });
    }
  };
  const write = (path: string, data: Uint8Array | string, options: Record<string, unknown> | undefined) => {
    within(path, options);
    const existed = nodeFs.existsSync(path);
    if (options?.append) {
      nodeFs.appendFileSync(path, data);
    } else if (options?.createNew && !plain) {
      try {
        nodeFs.writeFileSync(path, data, { flag: "wx" });
      } catch (e) {
        throw errorText("create file at", path, e);
      }
    } else {
      if (options?.create === false && !existed) throw errorText("open file at", path, { code: "ENOENT" });
      const temp = nodePath.join(nodePath.dirname(path), `.${nodePath.basename(path)}.tmp-${process.pid}`);
      try {
        nodeFs.writeFileSync(temp, data);
        nodeFs.renameSync(temp, path);
      } catch (e) {
        nodeFs.rmSync(temp, { force: true });
        throw errorText("write file at", path, e);
      }
    }
    emit(existed ? "modify" : "create", [path]);
    return null;
  };

  fake.on("plugin:fs|exists", (a) => {
    const p = scope((a as { path: string }).path);
    try {
      nodeFs.lstatSync(p);
      return true;
    } catch {
      return false;
    }
  });
  for (const link of [false, true]) {
    fake.on(link ? "plugin:fs|lstat" : "plugin:fs|stat", (a) => {
      const p = scope((a as { path: string }).path);
      try {
        return statJson(link ? nodeFs.lstatSync(p) : nodeFs.statSync(p), link);
      } catch (e) {
        throw errorText("get information about", p, e);
      }
    });
  }
  fake.on("plugin:fs|mkdir", (a) => {
    const { path, options } = a as { path: string; options?: { recursive?: boolean; within?: string } };
    const p = scope(path);
    within(p, options);
    const existed = nodeFs.existsSync(p);
    try {
      nodeFs.mkdirSync(p, { recursive: options?.recursive === true });
    } catch (e) {
      throw errorText("create directory at", p, e);
    }
    if (!existed) emit("create", [p]);
    return null;
  });
  fake.on("plugin:fs|read_dir", (a) => {
    const p = scope((a as { path: string }).path);
    try {
      return nodeFs.readdirSync(p).map((name) => {
        const full = nodePath.join(p, name);
        const l = nodeFs.lstatSync(full);
        let target: nodeFs.Stats | null = l;
        if (l.isSymbolicLink()) {
          try {
            target = nodeFs.statSync(full);
          } catch {
            target = null;
          }
        }
        const seen = target ?? l;
        return {
          name,
          isDirectory: target?.isDirectory() ?? false,
          isFile: target?.isFile() ?? false,
          isSymlink: l.isSymbolicLink(),
          ...(plain ? {} : { size: seen.size, mtime: Math.floor(seen.mtimeMs) }),
        };
      });
    } catch (e) {
      throw errorText("read directory at", p, e);
    }
  });
  fake.on("plugin:fs|read_file", (a) => {
    const p = scope((a as { path: string }).path);
    try {
      const b = nodeFs.readFileSync(p);
      return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength);
    } catch (e) {
      throw errorText("open file at", p, e);
    }
  });
  fake.on("plugin:fs|read_text_file", (a) => {
    const p = scope((a as { path: string }).path);
    try {
      return nodeFs.readFileSync(p, "utf8");
    } catch (e) {
      throw errorText("open file at", p, e);
    }
  });
  fake.on("plugin:fs|write_text_file", (a) => {
    const { path, contents, options } = a as { path: string; contents: string; options?: Record<string, unknown> };
    return write(scope(path), contents, options);
  });
  fake.on("plugin:fs|write_file", (a, ctx) => {
    const { path, options } = (ctx.meta ?? {}) as { path: string; options?: Record<string, unknown> };
    const bytes = a instanceof Uint8Array ? a : new Uint8Array(a as unknown as ArrayBuffer);
    return write(scope(path), bytes, options);
  });
  fake.on("plugin:fs|remove", (a) => {
    const { path, options } = a as { path: string; options?: { recursive?: boolean; within?: string } };
    const p = scope(path);
    within(p, options);
    try {
      nodeFs.rmSync(p, { recursive: options?.recursive === true });
    } catch (e) {
      throw errorText("remove", p, e);
    }
    emit("remove", [p]);
    return null;
  });
  fake.on("plugin:fs|rename", (a) => {
    const { oldPath, newPath, options } = a as {
      oldPath: string;
      newPath: string;
      options?: { noReplace?: boolean; within?: string };
    };
    const from = scope(oldPath);
    const to = scope(newPath);
    within(from, options);
    within(to, options);
    const fail = (e: unknown) => `failed to rename old path: ${from} to new path: ${to} with error: ${(e as NodeJS.ErrnoException).code ?? e}`;
    // Node has no no-replace rename: a hard link fails on an existing name, as renameat2 would.
    if (options?.noReplace && !plain && from !== to) {
      try {
        if (nodeFs.lstatSync(from).isDirectory()) {
          if (nodeFs.existsSync(to)) throw Object.assign(new Error(), { code: "EEXIST" });
          nodeFs.renameSync(from, to);
        } else {
          nodeFs.linkSync(from, to);
          nodeFs.unlinkSync(from);
        }
      } catch (e) {
        throw fail(e);
      }
    } else {
      try {
        nodeFs.renameSync(from, to);
      } catch (e) {
        throw fail(e);
      }
    }
    emit("rename", [from, to]);
    return null;
  });
  fake.on("plugin:fs|watch", (a, ctx) => {
    const { paths, options, onEvent } = a as { paths: string[]; options?: { recursive?: boolean }; onEvent: unknown };
    const id = nextWatch++;
    watchers.set(id, {
      roots: paths.map(scope),
      recursive: options?.recursive === true,
      send: (event) => ctx.send(onEvent, event),
    });
    return id;
  });
  fake.on("plugin:fs|unwatch", (a) => {
    watchers.delete((a as { rid: number }).rid);
    return null;
  });
  return { changed: (type, ...paths) => emit(type, paths) };
}

// A desktop page whose file-system plug-in works on a fresh temporary folder. Other commands are
// registered on `fake` by the test.
export function diskDesktop(prefix = "tuvora-fs-", options: { plain?: boolean } = {}): DiskFs & { fake: FakeBridge } {
  const dir = nodeFs.realpathSync(nodeFs.mkdtempSync(nodePath.join(os.tmpdir(), prefix)));
  const fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  const disk = answerFsFromDisk(fake, dir, options);
  return {
    dir,
    fake,
    calls: fake.calls,
    changed: disk.changed,
    done: () => {
      delete window.__TUVORA_IPC__;
      restoreBridge();
      nodeFs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Each store file keeps one resource id for the whole test run, so a page that remembers its open
// store across tests still reaches the current test's file.
const storeRids = new Map<string, number>();
function ridOf(path: string): number {
  if (!storeRids.has(path)) storeRids.set(path, storeRids.size + 1);
  return storeRids.get(path)!;
}

// The store plug-in's files kept in memory, one map per file name.
export function answerStoresFromMemory(fake: FakeBridge, files = new Map<string, Map<string, unknown>>()) {
  const file = (a: unknown) => {
    const rid = (a as { rid: number }).rid;
    const name = [...storeRids].find(([, r]) => r === rid)?.[0] ?? "";
    if (!files.has(name)) files.set(name, new Map());
    return files.get(name)!;
  };
  fake.on("plugin:store|load", (a) => ridOf((a as { path: string }).path));
  fake.on("plugin:store|get", (a) => {
    const { key } = a as { key: string };
    return file(a).has(key) ? [file(a).get(key), true] : [null, false];
  });
  fake.on("plugin:store|set", (a) => {
    const { key, value } = a as { key: string; value: unknown };
    file(a).set(key, value);
    return null;
  });
  fake.on("plugin:store|delete", (a) => file(a).delete((a as { key: string }).key));
  fake.on("plugin:store|save", () => null);
  return files;
}
