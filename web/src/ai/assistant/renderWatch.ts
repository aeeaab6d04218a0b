// Tells whether React rendered the components under some DOM nodes again, for the benchmark run,
// where React's own profiler is absent. Each component is a pair of fibers that React swaps between
// renders; a render gives the rendering fiber new props, a new hook list or new context reads, while
// a skipped component keeps the ones it had. So a value never seen before on either fiber of the
// pair means the component rendered since the last look.

interface Fiber {
  tag: number;
  child: Fiber | null;
  sibling: Fiber | null;
  return: Fiber | null;
  alternate: Fiber | null;
  memoizedProps: unknown;
  memoizedState: unknown;
  dependencies: { firstContext: unknown } | null;
}

// Function components, forwarded refs and simple memo components: the kinds that render by calling.
const RENDERING = new Set([0, 11, 15]);

function fiberOf(node: Element): Fiber | null {
  const key = Object.keys(node).find((k) => k.startsWith("__reactFiber$"));
  return key ? ((node as unknown as Record<string, Fiber>)[key] ?? null) : null;
}

const marks = (f: Fiber) => [f.memoizedProps, f.memoizedState, f.dependencies?.firstContext].filter((v) => v !== null && typeof v === "object");

// Watches the components whose output is each node: the nearest component above it and every
// component inside it. `rendered` answers how many of them rendered since it was last asked.
export function renderWatch(nodes: readonly Element[]): { components: number; rendered: () => number } {
  const pairs: Fiber[] = [];
  const seen = new Set<Fiber>();
  const take = (f: Fiber) => {
    if (seen.has(f) || (f.alternate && seen.has(f.alternate))) return;
    seen.add(f);
    pairs.push(f);
  };
  for (const node of nodes) {
    const host = fiberOf(node);
    if (!host) continue;
    let owner = host.return;
    while (owner && !RENDERING.has(owner.tag)) owner = owner.return;
    if (owner) take(owner);
    const stack = host.child ? [host.child] : [];
    while (stack.length > 0) {
      const f = stack.pop()!;
      if (RENDERING.has(f.tag)) take(f);
      if (f.child) stack.push(f.child);
      if (f.sibling) stack.push(f.sibling);
    }
  }
  const known = new WeakSet<object>();
  const fresh = (f: Fiber) => {
    let any = false;
    for (const f2 of f.alternate ? [f, f.alternate] : [f])
      for (const v of marks(f2) as object[])
        if (!known.has(v)) {
          known.add(v);
          any = true;
        }
    return any;
  };
  for (const f of pairs) fresh(f);
  return { components: pairs.length, rendered: () => pairs.filter(fresh).length };
}
