import { useEffect, useMemo, useState, type ReactNode } from "react";
import { isDesktop } from "../../shell";
import { useAiLive } from "./aiLive";
import { AppDataProvider } from "./app";
import { emptyAppData } from "./empty";
import { sampleDataAllowed } from "./testBuild";
import type { AppData } from "./types";

declare global {
  interface Window {
    __TUVORA_TEST__?: Record<string, unknown>;
  }
}

// The application context until the courses feature provides the student's own data: the empty
// record, or the sample semester in a test build that asks for it. In that mode the page also
// offers the settings store and the speech layer to end-to-end tests, which cannot reach the page's
// modules otherwise.
export function FrameDataProvider({ children }: { children?: ReactNode }) {
  const [data, setData] = useState<AppData>(() => emptyAppData(new Date(), isDesktop()));
  useEffect(() => {
    let live = true;
    void (async () => {
      if (!(await sampleDataAllowed(window.location.search))) return;
      const [{ sampleAppData }, settings, { speech }] = await Promise.all([
        import("./sample"),
        import("../settingsStore"),
        import("../../speech"),
      ]);
      if (!live) return;
      window.__TUVORA_TEST__ = { ...window.__TUVORA_TEST__, loadSettings: settings.loadSettings, setSetting: settings.setSetting, speech };
      setData(sampleAppData(new Date()));
    })();
    return () => {
      live = false;
    };
  }, []);
  const { ai, aiRoute, models, vault, keyRejected, refresh, recheckAi } = useAiLive(isDesktop());
  // The status record's own reading wins only once it has one: a test build's sample keeps its
  // figures otherwise, and its notes figure while the reading finds no notes folder.
  const withAi = useMemo(
    () =>
      aiRoute === null
        ? { ...data, live: { ...data.live, keyRejected } }
        : { ...data, live: { ...data.live, ai, aiRoute, models, vault: vault ?? data.live.vault, keyRejected } },
    [data, ai, aiRoute, models, vault, keyRejected],
  );
  return (
    <AppDataProvider data={withAi} refresh={refresh} recheckAi={recheckAi}>
      {children}
    </AppDataProvider>
  );
}
