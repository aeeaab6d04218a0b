import { createContext, useContext, useMemo, type ReactNode } from "react";
import { readLocalChoice, useStoredChoice, type ChoiceKeys } from "./useStoredChoice";
import { ATMOSPHERE_LOCAL_KEY, ATMOSPHERE_STORE_KEY, DEFAULT_ATMOSPHERE, isAtmosphere, type Atmosphere } from "./values";

export const ATMOSPHERE_KEYS: ChoiceKeys<Atmosphere> = {
  local: ATMOSPHERE_LOCAL_KEY,
  store: ATMOSPHERE_STORE_KEY,
  valid: isAtmosphere,
  fallback: DEFAULT_ATMOSPHERE,
};

export interface AtmosphereValue {
  atmosphere: Atmosphere;
  setAtmosphere: (value: Atmosphere) => void;
}

const AtmosphereContext = createContext<AtmosphereValue | null>(null);

// Nothing is applied to the document: the band and the aura read the value themselves.
export function AtmosphereProvider({ children }: { children?: ReactNode }) {
  const [atmosphere, setAtmosphere] = useStoredChoice(ATMOSPHERE_KEYS);
  const value = useMemo(() => ({ atmosphere, setAtmosphere }), [atmosphere, setAtmosphere]);
  return <AtmosphereContext.Provider value={value}>{children}</AtmosphereContext.Provider>;
}

const ignore = () => {};

// Outside the provider (the companion windows) the stored local choice is shown and cannot be
// changed from there.
export function useAtmosphere(): AtmosphereValue {
  const value = useContext(AtmosphereContext);
  return value ?? { atmosphere: readLocalChoice(ATMOSPHERE_KEYS), setAtmosphere: ignore };
}
