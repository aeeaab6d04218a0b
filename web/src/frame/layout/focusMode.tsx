import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";

// Focus mode: while any screen holds a lease (the live lecture and tutorial screens do), the
// frame narrows to the bare essentials. A lease released twice counts once.

export interface FocusModeValue {
  on: boolean;
  // Takes a lease and answers its release.
  take: () => () => void;
}

const FocusModeContext = createContext<FocusModeValue>({ on: false, take: () => () => {} });

export function FocusModeProvider({ children }: { children?: ReactNode }) {
  const [leases, setLeases] = useState(0);
  const take = useCallback(() => {
    let held = true;
    setLeases((n) => n + 1);
    return () => {
      if (!held) return;
      held = false;
      setLeases((n) => Math.max(0, n - 1));
    };
  }, []);
  const value = useMemo(() => ({ on: leases > 0, take }), [leases, take]);
  return <FocusModeContext.Provider value={value}>{children}</FocusModeContext.Provider>;
}

export function useFocusMode(): FocusModeValue {
  return useContext(FocusModeContext);
}

// Holds a lease while the calling screen is shown (and `active` is true).
export function useFocusLease(active = true): void {
  const { take } = useFocusMode();
  useEffect(() => (active ? take() : undefined), [active, take]);
}
