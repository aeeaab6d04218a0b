import { installStudyPieces } from "../study";
import { ClassSessionScreen } from "./ClassSession";

// Places the class session on the Study hub's Lecture and Tutorial stages; answers the undo.
export function installClasses(): () => void {
  return installStudyPieces({ stages: { session: ClassSessionScreen } });
}
