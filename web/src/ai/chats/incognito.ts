// The store's refusals and the module-wide incognito switch: while it is on, nothing the assistant
// makes reaches the notes folder.
import { isDesktopShell } from "../../frame";
import { notesRoot } from "../../notes";

export class ChatStoreError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ChatStoreError";
  }
}

export const DESKTOP_ONLY = "Memory is only available in the Tuvora desktop app";
export const NO_FOLDER = "No notes folder yet. Choose one in Settings";
export const INCOGNITO_REFUSAL = "Incognito is on, so nothing is saved to your notes";

let on = false;
const listeners = new Set<() => void>();

export const incognito = () => on;

export function setIncognito(value: boolean): void {
  if (on === value) return;
  on = value;
  for (const l of [...listeners]) l();
}

export function onIncognitoChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function refuseWhileIncognito(): void {
  if (on) throw new ChatStoreError(INCOGNITO_REFUSAL);
}

// The notes folder, or the store's refusal.
export async function storeRoot(): Promise<string> {
  if (!isDesktopShell()) throw new ChatStoreError(DESKTOP_ONLY);
  const root = await notesRoot();
  if (!root) throw new ChatStoreError(NO_FOLDER);
  return root;
}
