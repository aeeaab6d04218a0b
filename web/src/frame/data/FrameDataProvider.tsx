import { useEffect, useMemo, useState, type ReactNode } from "react";
import { isDesktop } from "../../shell";
import { loadSettings, setSetting } from "../settingsStore";
import { useAiLive } from "./aiLive";
import { AppDataProvider } from "./app";
import { courseServices } from "./courses";
import { emptyAppData } from "./empty";
import { sampleDataAllowed } from "./testBuild";
import type { AppData } from "./types";

declare global {
  interface Window {
    __TUVORA_TEST__?: Record<string, unknown>;
  }
}

// The sample semester, when a test build asks for it (null otherwise). In that mode the page also
// offers the settings store to end-to-end tests, which cannot reach the page's modules otherwise
// (the main window's features add their own test hooks as they install).
export async function sampleMode(): Promise<AppData | null> {
  if (!(await sampleDataAllowed(window.location.search))) return null;
  const { sampleAppData } = await import("./sample");
  window.__TUVORA_TEST__ = { ...window.__TUVORA_TEST__, loadSettings, setSetting };
  return sampleAppData(new Date());
}

// The application context: the courses feature's provider once it is installed; until then the
// empty record, or the sample semester in a test build that asks for it.
export function FrameDataProvider({ children }: { children?: ReactNode }) {
  const Installed = courseServices().DataProvider;
  if (Installed) return <Installed>{children}</Installed>;
  return <FixedDataProvider>{children}</FixedDataProvider>;
}

function FixedDataProvider({ children }: { children?: ReactNode }) {
  const [data, setData] = useState<AppData>(() => emptyAppData(new Date(), isDesktop()));
  useEffect(() => {
    let live = true;
    void sampleMode().then((sample) => {
      if (live && sample) setData(sample);
    });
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
