import { useEffect, useRef } from "react";

// Whether the calling component is on the page: work that ends after it has left (a read, a retry, a
// progress report) checks this before touching the component's state or the page.
export function useMounted(): { readonly current: boolean } {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
