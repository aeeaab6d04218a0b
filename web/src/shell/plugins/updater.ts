// The updater plug-in: a check against the update manifest, and the download and install of the
// release it found, with progress on a channel. Only the "main" window may call it. Failures reject
// with the updater's message text; the update model sorts those into kinds.
import { Channel, invoke } from "../invoke";

export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  body: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const count = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

// Null when the running version is current; otherwise the newer release's handle.
export async function check(options: { timeout: number }): Promise<UpdateHandle | null> {
  const answer = await invoke<unknown>("plugin:updater|check", { timeout: Math.max(0, Math.round(options.timeout)) });
  if (!answer || typeof answer !== "object") return null;
  const a = answer as Record<string, unknown>;
  return { rid: count(a.rid) ?? 0, version: text(a.version), currentVersion: text(a.currentVersion), body: text(a.body) };
}

function normalise(message: unknown): DownloadEvent | null {
  if (!message || typeof message !== "object") return null;
  const m = message as { event?: unknown; data?: Record<string, unknown> };
  if (m.event === "Started") return { event: "Started", data: { contentLength: count(m.data?.contentLength) } };
  if (m.event === "Progress") return { event: "Progress", data: { chunkLength: count(m.data?.chunkLength) ?? 0 } };
  if (m.event === "Finished") return { event: "Finished" };
  return null;
}

// Downloads, verifies and installs the release; resolves once the new copy is in place.
export async function downloadAndInstall(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = new Channel<unknown>((m) => {
    const event = normalise(m);
    if (event) onEvent(event);
  });
  try {
    await invoke<null>("plugin:updater|download_and_install", { rid, onEvent: channel });
  } finally {
    channel.close();
  }
}

// Releases a handle that `check` gave out.
export async function close(rid: number): Promise<void> {
  await invoke<null>("plugin:resources|close", { rid });
}
