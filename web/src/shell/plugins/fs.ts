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

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export type WatchEvent = { type: "create" | "modify" | "remove" | "rename"; paths: string[] };

export const exists = (path: string) => invoke<boolean>("plugin:fs|exists", { path });
export const stat = (path: string) => invoke<FileInfo>("plugin:fs|stat", { path });
export const lstat = (path: string) => invoke<FileInfo>("plugin:fs|lstat", { path });
export const mkdir = (path: string, options?: { recursive?: boolean }) =>
  invoke<null>("plugin:fs|mkdir", { path, options });
export const readDir = (path: string) => invoke<DirEntry[]>("plugin:fs|read_dir", { path });
export const readFile = async (path: string) => new Uint8Array(await invoke<ArrayBuffer>("plugin:fs|read_file", { path }));
export const readTextFile = (path: string) => invoke<string>("plugin:fs|read_text_file", { path });
export const writeTextFile = (path: string, contents: string, options?: { append?: boolean; create?: boolean }) =>
  invoke<null>("plugin:fs|write_text_file", { path, contents, options });
export const remove = (path: string, options?: { recursive?: boolean }) =>
  invoke<null>("plugin:fs|remove", { path, options });
export const rename = (oldPath: string, newPath: string) => invoke<null>("plugin:fs|rename", { oldPath, newPath });

// Bytes travel as the raw payload of the call, never re-encoded.
export async function writeFile(path: string, data: Uint8Array, options?: { append?: boolean; create?: boolean }) {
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
