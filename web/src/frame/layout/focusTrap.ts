// Keeps Tab and Shift+Tab inside a modal surface: they cycle among its links and enabled buttons.

const FOCUSABLE = "a[href], button:not([disabled])";

export function trapTargets(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.tabIndex >= 0 && !el.closest("[inert]"));
}

// The element that Tab (or Shift+Tab when `backwards`) should move to from `current`, wrapping
// round at either end; null when there is nothing to focus.
export function nextInTrap<T>(items: readonly T[], current: T | null, backwards: boolean): T | null {
  if (items.length === 0) return null;
  const at = current === null ? -1 : items.indexOf(current);
  if (at < 0) return backwards ? items[items.length - 1]! : items[0]!;
  const step = backwards ? -1 : 1;
  return items[(at + step + items.length) % items.length]!;
}
