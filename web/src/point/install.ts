// Puts point-and-ask's piece into the program: its part of Wemi's settings, third after where Wemi
// lives and its colour.
import { installSettingsPieces } from "../frame";
import { PointSettings } from "./PointSettings";

export function installPoint(): () => void {
  return installSettingsPieces({ wemiBefore: [{ key: "wemi-point", order: 3, Component: PointSettings }] });
}
