import { createContext, useContext, useEffect } from "react";

// What the routed screen learns from the frame: whether it sits on an atmosphere band (its
// headings then take the class "on-band"), and how to declare that it paints its own atmosphere
// while it is shown (the frame then leaves its band out).

export interface PageFrame {
  onBand: boolean;
  setOwnAtmosphere: (own: boolean) => void;
}

export const PageFrameContext = createContext<PageFrame>({ onBand: false, setOwnAtmosphere: () => {} });

export function usePageFrame(): PageFrame {
  return useContext(PageFrameContext);
}

// Declares, while the calling screen is shown, that it paints its own atmosphere.
export function useOwnAtmosphere(own = true): void {
  const { setOwnAtmosphere } = usePageFrame();
  useEffect(() => {
    if (!own) return;
    setOwnAtmosphere(true);
    return () => setOwnAtmosphere(false);
  }, [own, setOwnAtmosphere]);
}
