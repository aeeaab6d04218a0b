import type { ReactNode } from "react";
import { MemoryRouter, useLocation } from "react-router";
import { FeatureRoutes, FeatureRegistryProvider, feature, guardRegistry, type FeatureModule } from "../routes";
import { AppDataProvider } from "./app";
import { sampleAppData } from "./sample";
import { FrameSlotsProvider, type FrameSlots } from "./slots";
import type { AppData } from "./types";

// The frame as component tests render it: the sample semester (or given data), the given screens,
// the given neighbour pieces and a memory router at a path. The current address is shown in an
// output named "location" so that tests can read where a click led.

// Monday 9 March 2026, 10:00 local time: a fixed "now" for the sample semester.
export const TEST_NOW = new Date(2026, 2, 9, 10, 0);

export const screenOf = (id: string, path?: string, extra: Partial<FeatureModule> = {}): FeatureModule =>
  feature(id, [{ path: path ?? feature(id, []).path, element: <h1>{`${id} screen`}</h1> }], extra);

export function LocationProbe() {
  const { pathname, search } = useLocation();
  return <output aria-label="location">{pathname + search}</output>;
}

export interface HarnessProps {
  path?: string;
  features?: FeatureModule[];
  slots?: FrameSlots;
  data?: AppData;
  children?: ReactNode;
}

export function FrameHarness({ path = "/today", features = [screenOf("today")], slots = {}, data = sampleAppData(TEST_NOW), children }: HarnessProps) {
  return (
    <AppDataProvider data={data}>
      <FrameSlotsProvider value={slots}>
        <FeatureRegistryProvider features={guardRegistry(features)}>
          <MemoryRouter initialEntries={[path]}>
            <FeatureRoutes />
            <LocationProbe />
            {children}
          </MemoryRouter>
        </FeatureRegistryProvider>
      </FrameSlotsProvider>
    </AppDataProvider>
  );
}
