// The sidebar's content: head and account menu, search, navigation, Wemi, units and foot.
export { SidebarContent } from "./SidebarContent";
export { SidebarFoot } from "./SidebarFoot";
export { UnitsSection } from "./UnitsSection";
export { SidebarStateContext, useSidebarState, useSidebarLink, type SidebarState } from "./state";
export { NAV_GROUPS, WEMI_ITEM, BADGE_DESCRIPTIONS, ICONS, isNavCurrent, navName, type NavGroup, type NavItem } from "./navigation";
export { fitUnits, badgesPerRow, rowsHeight, stripHeight, UNITS_LAYOUT, type UnitsFit, type FitInput } from "./unitsFit";
