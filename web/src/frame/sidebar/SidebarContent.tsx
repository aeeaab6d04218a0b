import { CircleDot, MessageCircleQuestionMark, Search } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { useHref, useLocation } from "react-router";
import { useFrameSlots } from "../data";
import { useFind } from "../find";
import { platformWording } from "../platform";
import { useFeatures, type FeatureModule } from "../routes";
import { KeyHint, MotionIcon, Tooltip } from "../ui";
import { AccountHead } from "./AccountHead";
import { BADGE_DESCRIPTIONS, NAV_GROUPS, WEMI_ITEM, isNavCurrent, navName, type NavItem } from "./navigation";
import { useSidebarLink, useSidebarState } from "./state";
import { UnitsSection } from "./UnitsSection";
import "./sidebar.css";

const SEARCH_LABEL = "Search units, files and notes";

// The sidebar's scrolling content. The same content serves the pinned rail, the rail that opens
// on hover and the narrow window's drawer; `headAccessory` is the layout's pin toggle.
export function SidebarContent({ headAccessory }: { headAccessory?: ReactNode }) {
  const { open, pinned } = useSidebarState();
  const slots = useFrameSlots();
  const features = useFeatures();
  const showAvatar = !slots.noAi && slots.WemiAvatarButton !== undefined;
  return (
    <div className="sidebar-content" data-open={open ? "" : undefined}>
      <AccountHead accessory={headAccessory} />
      <div className={pinned && showAvatar ? "sidebar-search-row" : "sidebar-search-stack"}>
        {showAvatar && <WemiAvatar />}
        <SearchButton />
      </div>
      <nav aria-label="Main" className="sidebar-nav">
        {NAV_GROUPS.map((group) => (
          <div key={group.id} role="group" aria-label={group.label} className="sidebar-group">
            <hr className="sidebar-divider" />
            <div className="sidebar-group-heading type-label" aria-hidden="true">
              {group.label}
            </div>
            {group.items.map((item) => (
              <NavLink key={item.id} item={item} feature={features.find((f) => f.path === item.path)} />
            ))}
          </div>
        ))}
      </nav>
      {!slots.noAi && <WemiGroup />}
      <UnitsSection />
    </div>
  );
}

const noBadge = (): number | null => null;

function NavLink({ item, feature }: { item: NavItem; feature: FeatureModule | undefined }) {
  const { open } = useSidebarState();
  const { pathname } = useLocation();
  const href = useHref(item.path);
  const follow = useSidebarLink();
  // The registry is fixed for the page's life, so an item calls the same hook on every render.
  const useBadge = feature?.useBadge ?? noBadge;
  const count = useBadge();
  const badge = open && count !== null && count > 0 ? count : null;
  const link = (
    <a
      href={href}
      className="sidebar-nav-item"
      data-tour={`nav-${item.id}`}
      aria-current={isNavCurrent(pathname, item) ? "page" : undefined}
      aria-label={navName(item.label, badge, BADGE_DESCRIPTIONS[item.id])}
      onClick={(e) => follow(e, item.path)}
      onAuxClick={(e) => follow(e, item.path)}
    >
      <MotionIcon icon={item.icon} motion={item.id} size={16} />
      <span className="sidebar-nav-label" aria-hidden="true">
        {item.label}
      </span>
      {badge !== null && (
        <span className="sidebar-nav-badge" aria-hidden="true">
          {badge}
        </span>
      )}
    </a>
  );
  return open ? link : <Tooltip content={item.label} side="right">{link}</Tooltip>;
}

function SearchButton() {
  const find = useFind();
  const { open, close } = useSidebarState();
  if (!find) return null;
  const button = (
    <button
      type="button"
      className="sidebar-search"
      aria-label={SEARCH_LABEL}
      onClick={() => {
        close();
        find.setOpen(true);
      }}
    >
      <Search size={16} aria-hidden="true" />
      {open && (
        <>
          <span className="sidebar-search-word" aria-hidden="true">
            Search
          </span>
          <KeyHint>{platformWording("⌘K")}</KeyHint>
        </>
      )}
    </button>
  );
  return open ? button : <Tooltip content={platformWording(`${SEARCH_LABEL} (⌘K)`)} side="right">{button}</Tooltip>;
}

function WemiAvatar() {
  const { WemiAvatarButton, assistant } = useFrameSlots();
  const { close } = useSidebarState();
  const { pathname } = useLocation();
  const ref = useRef<HTMLButtonElement>(null);
  if (!WemiAvatarButton) return null;
  return (
    <WemiAvatarButton
      open={assistant?.open ?? false}
      onPage={pathname === WEMI_ITEM.path}
      buttonRef={ref}
      onToggle={() => {
        close();
        assistant?.toggle(ref.current);
      }}
    />
  );
}

function WemiGroup() {
  const { open, close } = useSidebarState();
  const { wemiGlyph, assistant } = useFrameSlots();
  const { pathname } = useLocation();
  const href = useHref(WEMI_ITEM.path);
  const follow = useSidebarLink();
  const askRef = useRef<HTMLButtonElement>(null);
  const page = (
    <a
      href={href}
      className="sidebar-nav-item"
      data-tour="nav-wemi"
      aria-current={isNavCurrent(pathname, WEMI_ITEM) ? "page" : undefined}
      aria-label={WEMI_ITEM.label}
      onClick={(e) => follow(e, WEMI_ITEM.path)}
      onAuxClick={(e) => follow(e, WEMI_ITEM.path)}
    >
      {wemiGlyph ?? <MotionIcon icon={CircleDot} motion="wemi" size={16} />}
      <span className="sidebar-nav-label" aria-hidden="true">
        {WEMI_ITEM.label}
      </span>
    </a>
  );
  const ask = assistant && (
    <button
      ref={askRef}
      type="button"
      className="sidebar-nav-item"
      data-tour="nav-ask"
      aria-label="Ask Wemi"
      aria-expanded={assistant.open}
      aria-controls="agent-panel"
      onClick={() => {
        close();
        assistant.toggle(askRef.current);
      }}
    >
      <MotionIcon icon={MessageCircleQuestionMark} motion="ask" size={16} />
      <span className="sidebar-nav-label" aria-hidden="true">
        Ask Wemi
      </span>
      {open && <KeyHint className="sidebar-nav-hint">{platformWording("⌘J")}</KeyHint>}
    </button>
  );
  return (
    <div role="group" aria-label="Wemi" className="sidebar-group">
      <hr className="sidebar-divider" />
      <div className="sidebar-group-heading type-label" aria-hidden="true">
        Wemi
      </div>
      {open ? page : <Tooltip content={WEMI_ITEM.label} side="right">{page}</Tooltip>}
      {ask && (open ? ask : <Tooltip content="Ask Wemi" side="right">{ask}</Tooltip>)}
    </div>
  );
}
