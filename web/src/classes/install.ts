import { installUnitPieces } from "../courses";
import { installFramePieces } from "../frame";
import { installStudyPieces, syncSessions } from "../study";
import { ClassAutoStart } from "./ClassAutoStart";
import { ClassSessionScreen } from "./ClassSession";
import { WeeksTab } from "./WeeksTab";

// Places the class session on the Study hub's Lecture and Tutorial stages, the Weeks tab on the unit
// page and the class auto-start in the frame; what is still waiting for the file sync is written when
// the page goes. Answers the undo.
export function installClasses(): () => void {
  const undoStages = installStudyPieces({ stages: { session: ClassSessionScreen } });
  const undoUnits = installUnitPieces({ WeeksTab });
  const undoFrame = installFramePieces({ background: [{ key: "class-autostart", Component: ClassAutoStart }] });
  const flush = () => void syncSessions();
  window.addEventListener("pagehide", flush);
  return () => {
    window.removeEventListener("pagehide", flush);
    undoFrame();
    undoUnits();
    undoStages();
  };
}
