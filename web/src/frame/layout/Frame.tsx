import { animate, motion, useMotionValue } from "motion/react";
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { Outlet, useLocation } from "react-router";
import { useApp, FrameSlotsProvider, useFrameSlots, type FrameSlots } from "../data";
import { FindPalette, FindProvider } from "../find";
import { useMotionAllowed, springTransition } from "../motion";
import { pageTint, pageWidth, splitPath } from "../routes";
import { TabsProvider, useTabs } from "../tabs";
import { readTourRecord, TourHost, tourStore } from "../tour";
import { AtmosphereBand, useAtmosphere, type BandHue, type BandTint } from "../theme";
import { AssistantOpenProvider, useAssistantOpen } from "./assistantOpen";
import { BAND_END_SENTINEL_PX, BAND_PX, BAND_TODAY_PX, HEADER_SENTINEL_PX, MEDIUM_QUERY, SIDEBAR_CLOSED_PX, SIDEBAR_OPEN_PX } from "./constants";
import { NavigationDrawer } from "./Drawer";
import { FocusModeProvider, useFocusMode } from "./focusMode";
import { useFullscreenFlag } from "./fullscreen";
import { Header } from "./Header";
import { PageFrameContext } from "./page";
import { useFramePieces } from "./framePieces";
import { frameShortcut } from "./shortcuts";
import { SidebarProvider, SidebarRail, useSidebar } from "./sidebar";
import { Toast } from "./Toast";
import { TutorialSheet, openTutorial } from "../tutorial";
import { FrameNotices } from "./FrameNotices";
import { useScrolledPast } from "./useSentinel";
import "./layout.css";

const TUTORIAL_SLOT = { sub: "How to use Tuvora, 3 minutes", open: (from: "find") => openTutorial(from) };

// The layout route's element: every screen that is not full-screen renders inside it.
export function FrameLayout() {
  return (
    <TabsProvider>
      <AssistantOpenProvider>
        <FocusModeProvider>
          <SidebarProvider>
            <FindProvider>
              <Frame />
            </FindProvider>
          </SidebarProvider>
        </FocusModeProvider>
      </AssistantOpenProvider>
    </TabsProvider>
  );
}

const under = (path: string, root: string) => path === root || path.startsWith(root + "/");

interface Band {
  hue?: BandHue;
  tint?: BandTint;
  height: number;
}

// The band behind the top of the content, or null when none shows.
function useBand(path: string, ownAtmosphere: boolean, focus: boolean): Band | null {
  const { atmosphere } = useAtmosphere();
  const { units, unitTone } = useApp();
  return useMemo(() => {
    if (atmosphere === "off" || ownAtmosphere) return null;
    if (focus && !under(path, "/study")) return null;
    const tint = pageTint(path);
    if (!tint) return null;
    const height = path === "/today" ? BAND_TODAY_PX : BAND_PX;
    if (tint.kind === "unit") {
      const mine = units.some((u) => u.code.trim().toUpperCase() === tint.code);
      const tone = mine ? unitTone(tint.code) : null;
      return { hue: tone ?? undefined, height };
    }
    return { tint: tint.tint ?? undefined, height };
  }, [atmosphere, ownAtmosphere, focus, path, units, unitTone]);
}

// Keyboard focus that the assistant panel may grow from: not the page itself, not the panel.
function focusAnchor(): HTMLElement | null {
  const el = document.activeElement as HTMLElement | null;
  if (!el || el === document.body || el.closest("#agent-panel")) return null;
  return el;
}

function useFrameShortcuts() {
  const tabs = useTabs();
  const assistant = useAssistantOpen();
  const { pathname, search } = useLocation();
  const state = useRef({ tabs, assistant, current: pathname + search });
  state.current = { tabs, assistant, current: pathname + search };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const shortcut = frameShortcut(e);
      // The Find palette answers its own shortcut.
      if (!shortcut || shortcut.kind === "find") return;
      const { tabs, assistant, current } = state.current;
      if (shortcut.kind === "assistant") {
        e.preventDefault();
        assistant.toggle(focusAnchor());
      } else if (shortcut.kind === "new-tab") {
        e.preventDefault();
        tabs.open(current);
      } else {
        const tab = tabs.tabs[shortcut.index];
        if (!tab) return;
        e.preventDefault();
        tabs.select(tab.id);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

// The drawer belongs to narrow windows: widening the window past the breakpoint closes it.
function useDrawer() {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open || typeof window.matchMedia !== "function") return;
    const m = window.matchMedia(MEDIUM_QUERY);
    if (m.matches) setOpen(false);
    const onChange = () => m.matches && setOpen(false);
    m.addEventListener?.("change", onChange);
    return () => m.removeEventListener?.("change", onChange);
  }, [open]);
  const close = useCallback(() => setOpen(false), []);
  return { open, setOpen, close };
}

function Frame() {
  const { pathname } = useLocation();
  const path = splitPath(pathname).path;
  const focus = useFocusMode();
  const sidebar = useSidebar();
  const tabs = useTabs();
  const assistant = useAssistantOpen();
  const pieces = useFramePieces();
  const allowed = useMotionAllowed();
  const drawer = useDrawer();
  const [ownAtmosphere, setOwnAtmosphere] = useState(false);

  useFrameShortcuts();
  useFullscreenFlag();

  // Every change of path starts the new page at its top.
  useEffect(() => {
    const scroller = document.scrollingElement ?? document.documentElement;
    scroller.scrollTop = 0;
  }, [pathname]);

  // The panel counts as closed on the Wemi page, which is the assistant itself, and while no
  // panel has been installed there is nothing to make room for.
  const AssistantPanel = pieces.AssistantPanel;
  const panelOpen = AssistantPanel !== undefined && assistant.open && path !== "/wemi";
  const progress = useMotionValue(panelOpen ? 1 : 0);
  useEffect(() => {
    const target = panelOpen ? 1 : 0;
    if (!allowed) {
      progress.jump(target);
      return;
    }
    const controls = animate(progress, target, springTransition("panel"));
    return () => controls.stop();
  }, [panelOpen, allowed, progress]);

  // The panel grows from the element that opened it, else the Wemi avatar, else "Ask Wemi". It is
  // settled as the panel opens, before the panel's own effects read it.
  const anchor = useRef<HTMLElement | null>(null);
  const wasOpen = useRef(false);
  if (panelOpen && !wasOpen.current) {
    const opener = assistant.anchor.current;
    anchor.current =
      (opener && document.contains(opener) ? opener : null) ??
      document.querySelector<HTMLElement>("[data-wemi-avatar]") ??
      document.querySelector<HTMLElement>('[data-tour="nav-ask"]');
  }
  wasOpen.current = panelOpen;

  // Background links open tabs, and "Ask Wemi" shows once there is a panel to open; pieces given
  // further out (a preview, a test) stay as they are.
  const outer = useFrameSlots();
  const slots = useMemo<FrameSlots>(() => {
    const value: FrameSlots = {};
    if (!outer.openBackgroundTab) value.openBackgroundTab = (p: string) => tabs.open(p, { background: true });
    if (!outer.tutorial) value.tutorial = TUTORIAL_SLOT;
    if (AssistantPanel && !outer.assistant) value.assistant = { open: panelOpen, toggle: (from) => assistant.toggle(from) };
    if (!outer.tour) value.tour = { start: (from) => tourStore.start(from), taken: () => readTourRecord() !== null };
    if (!outer.searchNotes && pieces.searchNotes) value.searchNotes = pieces.searchNotes;
    return value;
  }, [outer.openBackgroundTab, outer.tutorial, outer.assistant, outer.searchNotes, pieces.searchNotes, tabs, AssistantPanel, panelOpen, assistant]);

  const band = useBand(path, ownAtmosphere, focus.on);
  const headerSentinel = useScrolledPast();
  const bandEndSentinel = useScrolledPast();
  const atmospheric = band !== null || ownAtmosphere;
  const scrolled = headerSentinel.past;
  const overBand = ownAtmosphere ? scrolled : band !== null && scrolled && !bandEndSentinel.past;

  const width = pageWidth(pathname);
  const railPinned = !focus.on && sidebar.pinned;
  const frameStyle = { "--sidebar-col": `${railPinned ? SIDEBAR_OPEN_PX : SIDEBAR_CLOSED_PX}px` } as CSSProperties;
  const page = useMemo(() => ({ onBand: atmospheric, setOwnAtmosphere }), [atmospheric]);

  return (
    <FrameSlotsProvider value={slots}>
      <div className="frame" data-focus={focus.on ? "" : undefined} style={frameStyle}>
        {focus.on ? (
          <SidebarProvider stored={false}>
            <SidebarRail />
          </SidebarProvider>
        ) : (
          <SidebarRail />
        )}
        <motion.div className="frame-content" data-panel-room={panelOpen ? "" : undefined} style={{ "--panel-progress": progress } as never}>
          {band && (
            <div className="frame-band" style={{ "--band-h": `${band.height}px` } as CSSProperties}>
              <AtmosphereBand hue={band.hue} tint={band.tint} />
            </div>
          )}
          <div ref={headerSentinel.ref} className="frame-sentinel" style={{ top: HEADER_SENTINEL_PX }} aria-hidden="true" />
          {band && (
            <div ref={bandEndSentinel.ref} className="frame-sentinel" style={{ top: band.height - BAND_END_SENTINEL_PX }} aria-hidden="true" />
          )}
          <Header
            look={{ onBand: atmospheric, clear: atmospheric && !scrolled, overBand, scrolled, edgeTint: "var(--mat-bar-band)" }}
            drawerOpen={drawer.open}
            onOpenDrawer={() => drawer.setOpen(true)}
          />
          <main className="frame-main" data-width={width}>
            <FrameNotices />
            <PageFrameContext.Provider value={page}>
              <Outlet />
            </PageFrameContext.Provider>
          </main>
        </motion.div>
      </div>
      {AssistantPanel && <AssistantPanel open={panelOpen} onClose={assistant.close} progress={progress} anchor={anchor} />}
      <FindPalette />
      <TutorialSheet />
      {(pieces.background ?? []).map(({ key, Component }) => (
        <Component key={key} />
      ))}
      <Toast />
      <TourHost />
      <NavigationDrawer open={drawer.open} onClose={drawer.close} />
    </FrameSlotsProvider>
  );
}
