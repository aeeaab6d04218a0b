import { useMotionAllowed } from "../motion";
import "./tutorial.css";
import { Button, cx } from "../ui";
import { useTutorialVideo } from "./store";

export const TUTORIAL_TITLE = "How to use Tuvora";
export const TUTORIAL_LENGTH = "3 minutes";
export const SHEET_OFFLINE = "The tutorial needs the internet. Try again when you're online.";
export const SETUP_OFFLINE = "The tutorial needs the internet. Watch it later from Settings › Help.";

export interface TutorialPlayerProps {
  offline: string;
  onEnded?: () => void;
  className?: string;
}

// The video once it is here; while it comes, a 16:9 box with how far along it is; after a failure,
// the offline text and "Try again".
export function TutorialPlayer({ offline, onEnded, className }: TutorialPlayerProps) {
  const { state, retry } = useTutorialVideo();
  const allowed = useMotionAllowed();
  if (state.kind === "ready") {
    return (
      <video
        className={cx("tutorial-video", className)}
        src={state.url}
        controls
        playsInline
        preload="metadata"
        aria-label={TUTORIAL_TITLE}
        onEnded={onEnded}
      />
    );
  }
  if (state.kind === "failed") {
    return (
      <div className={cx("tutorial-failed", className)} role="status">
        <span className="type-small">{offline}</span>
        <Button variant="text" size="sm" onClick={retry}>
          Try again
        </Button>
      </div>
    );
  }
  const percent = state.kind === "loading" && state.progress !== null ? Math.round(state.progress * 100) : 0;
  return (
    <div className={cx("tutorial-box", className)} aria-busy="true">
      <span className="type-small" role="status">
        {percent > 0 ? `Getting the tutorial, ${percent}%` : "Getting the tutorial"}
      </span>
      <span className="tutorial-bar" aria-hidden="true">
        <span className="tutorial-bar-fill" style={{ width: `${percent}%`, transition: allowed ? "width 200ms ease" : "none" }} />
      </span>
    </div>
  );
}
