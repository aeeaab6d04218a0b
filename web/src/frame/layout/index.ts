// The frame around every screen of the main window: layout, header and status bar, sidebar rail
// and drawer, focus mode, the assistant panel's state, the toast and the notices above the page.
export { FrameLayout } from "./Frame";
export { useSidebar, SidebarProvider, SIDEBAR_KEY, type SidebarValue } from "./sidebar";
export { FocusModeProvider, useFocusMode, useFocusLease, type FocusModeValue } from "./focusMode";
export { AssistantOpenProvider, useAssistantOpen, type AssistantOpenValue, type AssistantRequest } from "./assistantOpen";
export { usePageFrame, useOwnAtmosphere, type PageFrame } from "./page";
export { RootSlots, installFramePieces, FramePiecesProvider, useFramePieces, useConnectionSources, type FramePieces, type TermPhase, type AssistantPanelProps, type CanvasSetupProps } from "./framePieces";
export { connectionIndicator, timeAgo, joinNames, type ConnectionSource, type SourceName, type SourceState, type Indicator } from "./connection";
export { frameShortcut, type FrameShortcut, type KeyLike } from "./shortcuts";
export { WIDE_QUERY } from "./constants";
export { DragRegion } from "./DragRegion";
