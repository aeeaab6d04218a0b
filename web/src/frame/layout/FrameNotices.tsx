import { UpdateBanner } from "../update";
import { useFramePieces } from "./framePieces";

// The notices above every page: the update and install-location notice, then the university
// prompt, each followed by the card gap (a notice with nothing to say takes no room).
export function FrameNotices() {
  const { UniversityPrompt } = useFramePieces();
  return (
    <>
      <div className="frame-notice">
        <UpdateBanner />
      </div>
      {UniversityPrompt && <UniversityPrompt className="frame-notice" />}
    </>
  );
}
