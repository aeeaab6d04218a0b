import { installUnitPieces } from "../courses";
import { installStudyPieces, syncSessions } from "../study";
import { ClassSessionScreen } from "./ClassSession";
import { WeeksTab } from "./WeeksTab";

// Places the class session on the Study hub's Lecture and Tutorial stages and the Weeks tab on the
// unit page; what is still waiting for the file sync is written when the page goes. Answers the undo.
export function installClasses(): () => void {
  const undoStages = installStudyPieces({ stages: { session: ClassSessionScreen } });
  const undoUnits = installUnitPieces({ WeeksTab });
  const flush = () => void syncSessions();
  window.addEventListener("pagehide", flush);
  return () => {
    window.removeEventListener("pagehide", flush);
    undoUnits();
    undoStages();
  };
}
