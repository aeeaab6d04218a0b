import { installStudyPieces } from "../study";
import { MemoriseStage } from "./MemoriseStage";

// Puts Memorise on the Study hub's stage.
export function installMemorise(): () => void {
  return installStudyPieces({ stages: { memorise: MemoriseStage } });
}
