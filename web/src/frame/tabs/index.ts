// The page tabs: their model, provider and the header's tab strip.
export { TabsProvider, useTabs, useOptionalTabs, type TabsValue } from "./TabsProvider";
export { TabStrip } from "./TabStrip";
export {
  TABS_KEY,
  MAX_STORED_TABS,
  newTabId,
  tabsReducer,
  readStoredTabs,
  tabTitle,
  dragIndex,
  type Tab,
  type TabsState,
  type TabsAction,
} from "./model";
