import { useEffect, useState, type ComponentType, type ReactNode } from "react";
import { AtmosphereProvider, LaunchOverlay, ThemeProvider } from "./theme";

// The main window's outer layers: the theme and the atmosphere around the window's screens, with
// the launch overlay beside them. The overlay stays while `loading`.
export function AppShell({ children, loading = false }: { children?: ReactNode; loading?: boolean }) {
  return (
    <ThemeProvider>
      <AtmosphereProvider>
        {children}
        <LaunchOverlay loading={loading} />
      </AtmosphereProvider>
    </ThemeProvider>
  );
}

// The main window as it starts: the shell and its launch overlay at once, the screens once
// `screens` settles (every feature loaded and installed). The screens and the overlay's release
// come in the same render, so the overlay never uncovers an empty window.
export function StartingApp({ screens }: { screens: Promise<ComponentType> }) {
  const [Screens, setScreens] = useState<ComponentType | null>(null);
  useEffect(() => {
    let live = true;
    void screens.then((loaded) => {
      if (live) setScreens(() => loaded);
    });
    return () => {
      live = false;
    };
  }, [screens]);
  return <AppShell loading={Screens === null}>{Screens && <Screens />}</AppShell>;
}
