// The point-and-ask card's page, filled in by the point-and-ask feature.
export { PointSurface } from "./surface";
