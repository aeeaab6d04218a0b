import { createContext, useCallback, useContext, type MouseEvent } from "react";
import { useNavigate } from "react-router";
import { useFrameSlots } from "../data";

// What the sidebar's content needs to know of its container: whether it is open (labels shown) or
// a collapsed rail, whether it is pinned, whether it is the narrow window's drawer, and how to
// close it. The layout provides it; the default is a pinned, open rail.
export interface SidebarState {
  open: boolean;
  pinned: boolean;
  drawer: boolean;
  close: () => void;
}

const noop = () => {};

export const SidebarStateContext = createContext<SidebarState>({ open: true, pinned: true, drawer: false, close: noop });

export function useSidebarState(): SidebarState {
  return useContext(SidebarStateContext);
}

// The click rule of every sidebar link: a plain click closes the drawer and navigates; ⌘ or Ctrl
// with a click, or a middle click, opens the path in a background tab when tabs are there.
export function useSidebarLink() {
  const navigate = useNavigate();
  const { close } = useSidebarState();
  const { openBackgroundTab } = useFrameSlots();
  return useCallback(
    (e: MouseEvent, path: string) => {
      if (e.defaultPrevented || e.shiftKey || e.altKey) return;
      if (e.button !== 0 && e.button !== 1) return;
      const background = e.metaKey || e.ctrlKey || e.button === 1;
      e.preventDefault();
      if (background && openBackgroundTab) {
        openBackgroundTab(path);
        return;
      }
      close();
      navigate(path);
    },
    [navigate, close, openBackgroundTab],
  );
}
