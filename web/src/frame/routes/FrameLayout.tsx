import { Outlet, useLocation } from "react-router";
import { FindPalette, FindProvider } from "../find/FindPalette";
import { SidebarContent } from "../sidebar/SidebarContent";
import { SidebarFoot } from "../sidebar/SidebarFoot";
import { pageWidth } from "./pages";
import "./frame.css";

// The layout route's element: the sidebar rail beside the routed screen, with the Find palette
// over both.
export function FrameLayout() {
  const { pathname } = useLocation();
  return (
    <FindProvider>
      <div className="frame">
        <aside className="frame-rail mat-rail">
          <div className="frame-rail-scroller" data-sidebar-scroller="" data-scroll-thumb="off">
            <SidebarContent />
          </div>
          <SidebarFoot />
        </aside>
        <main className="frame-main" data-width={pageWidth(pathname)}>
          <Outlet />
        </main>
      </div>
      <FindPalette />
    </FindProvider>
  );
}
