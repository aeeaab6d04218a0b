// Puts point-and-ask's pieces into the program: its part of Wemi's settings, third after where Wemi
// lives and its colour, and the chat's reading of point answers.
import { installPointReplyText } from "../ai";
import { installSettingsPieces } from "../frame";
import { stripDirectives } from "./model";
import { PointSettings } from "./PointSettings";

export function installPoint(): () => void {
  const settings = installSettingsPieces({ wemiBefore: [{ key: "wemi-point", order: 3, Component: PointSettings }] });
  // The chat shows a point answer without its lines for the pointer.
  const replies = installPointReplyText(stripDirectives);
  return () => {
    settings();
    replies();
  };
}
