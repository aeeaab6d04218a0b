// Files within the file scope: the data and configuration folders, the notes folder and whatever the
// student picked in a dialog.
import { Channel, invoke } from "../invoke";
import { InvokeError, transport } from "../transport";

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number;
  atime: number;
  ctime: number;
  mode: number;
  readonly: boolean;
}

// A link is described by what it leads to (by itself when it leads nowhere), its size and modification
// time (milliseconds) included, so a listing alone tells whether a file changed.
export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number;
}

export type WatchEvent = { type: "create" | "modify" | "remove" | "rename"; paths: string[] };

export const exists = (path: string) => invoke<boolean>("plugin:fs|exists", { path });
export const stat = (path: string) => invoke<FileInfo>("plugin:fs|stat", { path });
export const lstat = (path: string) => invoke<FileInfo>("plugin:fs|lstat", { path });
// `within`: a folder that the target's resolved parent must lie in, so that a link inside the file scope
// cannot carry a write, move or removal out of that folder.
export interface Confined {
  within?: string;
}

export const mkdir = (path: string, options?: { recursive?: boolean } & Confined) =>
  invoke<null>("plugin:fs|mkdir", { path, options });
export const readDir = (path: string) => invoke<DirEntry[]>("plugin:fs|read_dir", { path });
export const readFile = async (path: string) => new Uint8Array(await invoke<ArrayBuffer>("plugin:fs|read_file", { path }));
export const readTextFile = (path: string) => invoke<string>("plugin:fs|read_text_file", { path });
// `createNew`: write only when nothing is at the path yet (the write fails when something is).
export interface WriteOptions extends Confined {
  append?: boolean;
  create?: boolean;
  createNew?: boolean;
}

export const writeTextFile = (path: string, contents: string, options?: WriteOptions) =>
  invoke<null>("plugin:fs|write_text_file", { path, contents, options });
export const remove = (path: string, options?: { recursive?: boolean } & Confined) =>
  invoke<null>("plugin:fs|remove", { path, options });
// `noReplace`: fail when something is already at the new path instead of replacing it.
export const rename = (oldPath: string, newPath: string, options?: { noReplace?: boolean } & Confined) =>
  invoke<null>("plugin:fs|rename", { oldPath, newPath, options });

// Bytes travel as the raw payload of the call, never re-encoded.
export async function writeFile(path: string, data: Uint8Array, options?: WriteOptions) {
  try {
    await transport().invoke("plugin:fs|write_file", data, { path, options });
  } catch (e) {
    throw new InvokeError(typeof e === "string" ? e : e instanceof Error ? e.message : String(e));
  }
}

// Watches files or folders; answers a function that stops watching.
export async function watch(
  paths: string | string[],
  onEvent: (event: WatchEvent) => void,
  options?: { recursive?: boolean },
): Promise<() => Promise<void>> {
  const channel = new Channel<WatchEvent>(onEvent);
  const rid = await invoke<number>("plugin:fs|watch", {
    paths: Array.isArray(paths) ? paths : [paths],
    options,
    onEvent: channel,
  });
  return async () => {
    channel.close();
    await invoke("plugin:fs|unwatch", { rid });
  };
}
