import { useEffect, useState } from "react";

// The current time, renewed every `everyMs` while the component is shown.
export function useNow(everyMs: number, start?: Date): Date {
  const [now, setNow] = useState(() => start ?? new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), everyMs);
    return () => clearInterval(timer);
  }, [everyMs]);
  return now;
}
