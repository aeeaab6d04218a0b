import { readTourRecord, tourStore, type TourOrigin } from "./model";

// Starting the tour from elsewhere in the interface: Help ("settings"), Find ("find"), and the
// setup when it finishes.
export function startTour(from: TourOrigin): void {
  tourStore.start(from);
}

// The setup hands over to the tour when this install has never ended one. Answers whether it
// started.
export function startTourAfterSetup(): boolean {
  if (readTourRecord() !== null || tourStore.get().open) return false;
  tourStore.start("setup");
  return true;
}
