import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useState, type ReactNode } from "react";
import { useStoredChoice, type ChoiceKeys } from "./useStoredChoice";
import {
  applyTheme,
  DARK_QUERY,
  DEFAULT_THEME,
  isTheme,
  resolveTheme,
  systemPrefersDark,
  THEME_LOCAL_KEY,
  THEME_STORE_KEY,
  type ResolvedTheme,
  type Theme,
} from "./values";

export const THEME_KEYS: ChoiceKeys<Theme> = {
  local: THEME_LOCAL_KEY,
  store: THEME_STORE_KEY,
  valid: isTheme,
  fallback: DEFAULT_THEME,
};

export interface ThemeValue {
  theme: Theme;
  resolved: ResolvedTheme;
  setTheme: (value: Theme) => void;
}

const ThemeContext = createContext<ThemeValue | null>(null);

// The platform's scheme, followed live.
export function useSystemDark(): boolean {
  const [dark, setDark] = useState(systemPrefersDark);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const m = window.matchMedia(DARK_QUERY);
    const on = () => setDark(m.matches);
    on();
    m.addEventListener?.("change", on);
    return () => m.removeEventListener?.("change", on);
  }, []);
  return dark;
}

export function ThemeProvider({ children }: { children?: ReactNode }) {
  // A new choice reaches the document at once, before React renders it.
  const [theme, choose] = useStoredChoice(THEME_KEYS, applyTheme);
  const systemDark = useSystemDark();

  useLayoutEffect(() => {
    applyTheme(theme);
  }, [theme]);

  const setTheme = useCallback((value: Theme) => choose(value), [choose]);
  const value = useMemo<ThemeValue>(
    () => ({ theme, resolved: resolveTheme(theme, systemDark), setTheme }),
    [theme, systemDark, setTheme],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme must be used inside ThemeProvider");
  return value;
}
