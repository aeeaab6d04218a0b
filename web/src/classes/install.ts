import { installUnitPieces } from "../courses";
import { installStudyPieces } from "../study";
import { ClassSessionScreen } from "./ClassSession";
import { WeeksTab } from "./WeeksTab";

// Places the class session on the Study hub's Lecture and Tutorial stages and the Weeks tab on the
// unit page; answers the undo.
export function installClasses(): () => void {
  const undoStages = installStudyPieces({ stages: { session: ClassSessionScreen } });
  const undoUnits = installUnitPieces({ WeeksTab });
  return () => {
    undoUnits();
    undoStages();
  };
}
