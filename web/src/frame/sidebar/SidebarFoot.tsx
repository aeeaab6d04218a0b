import { Settings } from "lucide-react";
import { useHref, useLocation } from "react-router";
import { useApp, courseServices } from "../data";
import { routes } from "../routes";
import { MotionIcon, Tooltip } from "../ui";
import { under } from "./navigation";
import { useSidebarLink, useSidebarState } from "./state";

const DISCLAIMER = "An independent student project, not officially affiliated with or endorsed by any university.";

// The foot of the sidebar, outside its scrolling part: Settings, the affiliation note and the
// Canvas account.
export function SidebarFoot() {
  const { open } = useSidebarState();
  const { live } = useApp();
  const { pathname } = useLocation();
  const path = routes.settings();
  const href = useHref(path);
  const follow = useSidebarLink();
  const current = under(pathname, "/settings");
  const university = courseServices().university();
  const chosen = university && university.id !== "other" ? university : null;
  const canvasName = live.me?.name?.trim() || null;

  const link = (
    <a
      href={href}
      className="sidebar-nav-item"
      aria-current={current ? "page" : undefined}
      aria-label="Settings"
      onClick={(e) => follow(e, path)}
      onAuxClick={(e) => follow(e, path)}
    >
      <MotionIcon icon={Settings} motion="settings" size={16} />
      <span className="sidebar-nav-label" aria-hidden="true">
        Settings
      </span>
    </a>
  );

  return (
    <div className="sidebar-foot" data-open={open ? "" : undefined}>
      <hr className="sidebar-divider" />
      {open ? link : <Tooltip content="Settings" side="right">{link}</Tooltip>}
      {open && (
        <>
          <Tooltip content={DISCLAIMER} side="top">
            <p className="sidebar-affiliation type-small" tabIndex={-1}>
              <span aria-hidden="true">Not officially affiliated with {chosen ? chosen.short : "any university"}</span>
              <span className="sr-only">
                {chosen ? `For students at ${chosen.name}. ` : ""}
                {DISCLAIMER}
              </span>
            </p>
          </Tooltip>
          {canvasName && (
            <div className="sidebar-canvas-user">
              <span className="sidebar-canvas-initial" aria-hidden="true">
                {canvasName.charAt(0).toUpperCase()}
              </span>
              <span className="sidebar-canvas-text">
                <span className="sidebar-canvas-name">{canvasName}</span>
                <span className="type-small sidebar-canvas-note">Signed in to Canvas</span>
              </span>
            </div>
          )}
        </>
      )}
    </div>
  );
}
