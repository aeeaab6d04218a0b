import { useApp } from "../data";
import { ProgressLine, ScrollEdge } from "../ui";
import { TabStrip } from "../tabs";
import { DragRegion } from "./DragRegion";
import { DrawerButton } from "./Drawer";
import { useFramePieces } from "./framePieces";
import { ConnectionIndicator, TermLabel } from "./StatusBar";

export interface HeaderLook {
  // A band (or the page's own atmosphere) is behind the header.
  onBand: boolean;
  clear: boolean;
  overBand: boolean;
  scrolled: boolean;
  edgeTint?: string;
}

// The header bar above the content: the drawer's button on narrow windows, the page tabs, the
// term, the connection, the recording control and the notifications bell.
export function Header({ look, drawerOpen, onOpenDrawer }: { look: HeaderLook; drawerOpen: boolean; onOpenDrawer: () => void }) {
  const { live } = useApp();
  const { RecordingControl, NotificationsBell } = useFramePieces();
  return (
    <header
      className={look.onBand ? "frame-header mat-bar on-band" : "frame-header mat-bar"}
      data-clear={look.clear ? "" : undefined}
      data-over-band={look.overBand ? "" : undefined}
    >
      <DragRegion className="frame-header-drag" />
      <div className="frame-header-row">
        <DrawerButton open={drawerOpen} onOpen={onOpenDrawer} />
        <TabStrip />
        <div className="frame-status">
          <TermLabel />
          <ConnectionIndicator />
          {RecordingControl && <RecordingControl />}
          {NotificationsBell && <NotificationsBell />}
        </div>
      </div>
      {live.state === "syncing" && (
        <div className="frame-header-sync">
          <ProgressLine label="Syncing Canvas" />
        </div>
      )}
      <ScrollEdge side="top" on={look.scrolled} tint={look.overBand ? look.edgeTint : undefined} />
    </header>
  );
}
