// A page-wide set of subscribers, for the small stores that screens read with
// useSyncExternalStore.
export function subscribers() {
  const listeners = new Set<() => void>();
  return {
    subscribe(fn: () => void): () => void {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    notify(): void {
      for (const fn of [...listeners]) fn();
    },
  };
}
