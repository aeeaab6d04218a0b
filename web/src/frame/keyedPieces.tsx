import { createContext, useContext, useMemo, type ReactNode } from "react";

// The places where one part of the interface shows what other parts own (the frame's header and
// background pieces, Today's extras, the settings cards). Each owner installs its pieces when its
// module loads. A single piece (a component, a rule) goes to the last owner that installed it; a
// list is keyed, so owners add to it side by side and an install under a key already there replaces
// only that entry. Lists whose entries carry an `order` stand in that order; the others keep the
// order their entries were first installed in.

export interface KeyedEntry {
  key: string;
  order?: number;
}

// The names of a set of pieces whose values are keyed lists.
export type ListNames<P> = { [K in keyof P]-?: NonNullable<P[K]> extends ReadonlyArray<KeyedEntry> ? K : never }[keyof P];

export function mergePieces<P extends object>(lists: readonly ListNames<P>[], base: P, added: P): P {
  const out: P = { ...base, ...added };
  for (const name of lists) {
    const first = base[name] as ReadonlyArray<KeyedEntry> | undefined;
    const second = added[name] as ReadonlyArray<KeyedEntry> | undefined;
    let list = second ?? first;
    if (first && second) {
      const byKey = new Map(first.map((p) => [p.key, p]));
      for (const p of second) byKey.set(p.key, p);
      list = [...byKey.values()];
    }
    if (list) out[name] = [...list].sort((x, y) => (x.order ?? 0) - (y.order ?? 0)) as P[typeof name];
  }
  return out;
}

export interface PieceSlot<P extends object> {
  // Adds pieces; answers a function that puts the pieces installed before back.
  install: (pieces: P) => () => void;
  // Pieces for one subtree, on top of the installed ones (tests and previews).
  Provider: (props: { value: P; children?: ReactNode }) => ReactNode;
  use: () => P;
}

export function pieceSlot<P extends object>(lists: readonly ListNames<P>[]): PieceSlot<P> {
  let installed = {} as P;
  const Context = createContext<P | null>(null);
  return {
    install(pieces) {
      const previous = installed;
      installed = mergePieces(lists, installed, pieces);
      return () => {
        installed = previous;
      };
    },
    Provider({ value, children }) {
      const outer = useContext(Context);
      const merged = useMemo(() => mergePieces(lists, outer ?? ({} as P), value), [outer, value]);
      return <Context.Provider value={merged}>{children}</Context.Provider>;
    },
    use() {
      const given = useContext(Context);
      const now = installed;
      return useMemo(() => (given ? mergePieces(lists, now, given) : now), [given, now]);
    },
  };
}
