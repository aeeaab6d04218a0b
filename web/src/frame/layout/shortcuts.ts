// The frame's window-wide shortcuts, held with ⌘ or Ctrl and without Alt: K the Find palette,
// J the assistant panel, T a new tab, 1 to 9 the tab at that place.

export type FrameShortcut =
  | { kind: "find" }
  | { kind: "assistant" }
  | { kind: "new-tab" }
  | { kind: "tab"; index: number };

export interface KeyLike {
  key: string;
  code?: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey?: boolean;
}

export function frameShortcut(e: KeyLike): FrameShortcut | null {
  if (!(e.metaKey || e.ctrlKey) || e.altKey) return null;
  const key = e.key.toLowerCase();
  if (key === "k") return { kind: "find" };
  if (key === "j") return { kind: "assistant" };
  if (key === "t") return { kind: "new-tab" };
  // The digit row by its key, or by its place where the layout puts other characters there.
  const digit = /^[1-9]$/.test(key) ? key : /^Digit[1-9]$/.test(e.code ?? "") ? e.code!.slice(5) : null;
  if (digit) return { kind: "tab", index: Number(digit) - 1 };
  return null;
}
