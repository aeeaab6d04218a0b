// The guided tour: its steps, the rules of a run, the page-wide tour state and the overlay that
// the frame mounts once.
export { TOUR_STEPS, TOUR_VERSION, type TourStep, type DemoName } from "./steps";
export {
  tourStore,
  readTourRecord,
  selectSteps,
  autoStartOrigin,
  TOUR_KEY,
  type TourOrigin,
  type TourEnd,
  type TourRecord,
  type TourState,
} from "./model";
export { TourHost } from "./TourHost";
