import { useCallback, useEffect, useRef, useState, type ComponentType, type ReactNode } from "react";
import { AtmosphereProvider, LaunchOverlay, ThemeProvider } from "./theme";

// The main window's outer layers: the theme and the atmosphere around the window's screens, with
// the launch overlay beside them. The overlay stays while `loading`.
export function AppShell({
  children,
  loading = false,
  onStarted,
}: {
  children?: ReactNode;
  loading?: boolean;
  onStarted?: () => void;
}) {
  return (
    <ThemeProvider>
      <AtmosphereProvider>
        {children}
        <LaunchOverlay loading={loading} onStarted={onStarted} />
      </AtmosphereProvider>
    </ThemeProvider>
  );
}

// The main window as it starts: the shell and its launch overlay at once; `load` (every feature
// loaded and installed, answering the screens) once the overlay's animation has got going, so the
// features' chunks do not hold up its first frame; the screens when that settles. The screens and
// the overlay's release come in the same render, so the overlay never uncovers an empty window.
export function StartingApp({ load }: { load: () => Promise<ComponentType> }) {
  const [Screens, setScreens] = useState<ComponentType | null>(null);
  const screens = useRef<Promise<ComponentType> | null>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const onStarted = useCallback(() => {
    if (screens.current) return;
    screens.current = load();
    void screens.current.then((loaded) => {
      if (live.current) setScreens(() => loaded);
    });
  }, [load]);
  return (
    <AppShell loading={Screens === null} onStarted={onStarted}>
      {Screens && <Screens />}
    </AppShell>
  );
}
