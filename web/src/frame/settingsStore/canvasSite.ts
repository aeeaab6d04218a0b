import { useEffect, useState } from "react";
import { isDesktop } from "../../shell";
import { CANVAS_BASE_EVENT, loadSettingsOf } from "./store";

// The Canvas site in the settings, for the links that open a Canvas page: null until it is read,
// outside the desktop program and when none is set; read again when the site changes.
export function useCanvasSite(): string | null {
  const [site, setSite] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    const read = () => {
      if (!isDesktop()) return;
      loadSettingsOf(["canvasBaseUrl"]).then(
        (s) => live && setSite(s.canvasBaseUrl || null),
        () => {},
      );
    };
    read();
    window.addEventListener(CANVAS_BASE_EVENT, read);
    return () => {
      live = false;
      window.removeEventListener(CANVAS_BASE_EVENT, read);
    };
  }, []);
  return site;
}
