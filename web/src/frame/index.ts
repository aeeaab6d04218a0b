// The frame's public surface: what every feature uses of the shared interface layer.
export { pickSurface, type Surface } from "./surface";
export { ErrorBoundary, Guarded, errorReason, crashSlug } from "./ErrorBoundary";
export { installScrollThumbs, thumbGeometry } from "./scrollThumbs";
export { markReady, ReadyMark } from "./ready";
export { pieceSlot, type PieceSlot } from "./keyedPieces";
export { isDesktopShell, isDesktopShell as inDesktopApp, platformWording } from "./platform";
export { saveTextFile, saveBytesFile, type TextFile } from "./saveText";
export { shortDate, timeZone, timeZoneCity, calendarDaysBetween, localDay, clock24, clockText } from "./dates";
export { normalisePath } from "./paths";
export { readLocal, writeLocal, removeLocal, readLocalJson, writeLocalJson, watchLocal } from "./storage";
export { subscribers } from "./subscribers";
export { AtmosphereBand, useAtmosphere } from "./theme";
export { readSettings, readSettingsOf, writeSetting, useCanvasSite, CANVAS_BASE_EVENT, MAC_WIDGETS_EVENT } from "./settingsStore";
export { useLoader, type Loaded } from "./useLoader";
export { useMounted } from "./useMounted";
export { openExternal, openExternal as openLink, copyText, isSecureWebAddress } from "./links";
export { dueText, type DueWording, type Urgency } from "./due";
export { Markdown, renderMarkdown } from "./markdown";
export {
  FrameLayout,
  RootSlots,
  useSidebar,
  useFocusMode,
  useFocusLease,
  useAssistantOpen,
  AssistantOpenProvider,
  usePageFrame,
  useOwnAtmosphere,
  installFramePieces,
  useConnectionSources,
  connectionIndicator,
  timeAgo,
  type FramePieces,
  type TermPhase,
  type AssistantPanelProps,
  type CanvasSetupProps,
  type AssistantRequest,
  type ConnectionSource,
} from "./layout";
export {
  Walkthrough,
  mountWalkthrough,
  mountDeclaredWalkthroughs,
  FLOW_IDS,
  type FlowId,
  type WalkthroughProps,
  type WalkthroughHandle,
} from "./walkthrough";
export { useTabs, useOptionalTabs, tabTitle, type Tab } from "./tabs";

export { SPRINGS, TWEENS, springTransition, type Spring, type SpringName } from "./motion";
export { motionAllowed, useMotionAllowed, flatLook } from "./motion";
export { usePress } from "./motion";
export { Material, MATERIALS, materialStates, type MaterialName } from "./motion";
export { useDragToDismiss, rubberBand, restingPoint } from "./motion";
export { playIconMotion, iconKeyframes, ICON_MOTIONS } from "./motion";

export { Button, IconButton, BusyButton, ButtonKbd, KeyHint, type ButtonVariant, type ButtonSize } from "./ui";
export { Input, Field, SearchField } from "./ui";
export { Segmented, OnOff, MultiChoice, ToggleChip, ChipGroup, type ChoiceOption } from "./ui";
export { Select, SelectGroup, SelectTrigger, SelectContent, SelectItem, SelectLabel, SelectValue } from "./ui";
export { Popover, PopoverTrigger, PopoverContent, InfoPopover } from "./ui";
export { Tooltip, TooltipProvider, TOOLTIP_DELAY, TOOLTIP_COMPOSER_DELAY } from "./ui";
export { FormDialog, Scrim } from "./ui";
export {
  PageHeader,
  PageGrid,
  Card,
  SectionHeader,
  PanelCard,
  Label,
  Stat,
  StatRow,
  DefinitionList,
  EmptyState,
  InSettingsSection,
  type CardTier,
  type CardSpan,
} from "./ui";
export { UnitCodeChip, UnitInitialsBadge, UnitDot, TONES, type Tone } from "./ui";
export { StatusBadge, StatusMark, DueText, type BadgeTone, type MarkStatus } from "./ui";
export { AlertNotice, NoteNotice, ProposalCard, InlineConfirm } from "./ui";
export { ExpandableRows } from "./ui";
export { Skeleton, SkeletonCard, ProgressLine } from "./ui";
export { Tabs, TabsList, TabsTrigger, TabsContent } from "./ui";
export {
  Table,
  TableContainer,
  TableHeader,
  TableBody,
  TableRow,
  TableHead,
  TableCell,
  KeyboardGrid,
  gridKey,
  type GridColumn,
} from "./ui";
export { ScrollEdge, useScrollEdge } from "./ui";
export { MotionIcon, useIconMotion } from "./ui";

export {
  ServiceMark,
  SERVICES,
  ConnectionRow,
  ConnectionGroup,
  SetupForm,
  EssentialsSummary,
  useEssentials,
  type Service,
  type ConnectionRowProps,
  type ConnectionState,
  type ConnectionFix,
  type ConnectionMenuItem,
  type SetupFormProps,
  type Essential,
} from "./connections";
export {
  useConfirm,
  SettingsRow,
  RowPlaceholders,
  installSettingsPieces,
  useCardSettings,
  writeSettings,
  confirmedChange,
  audioDaysOf,
  type Confirm,
  type SettingsPieces,
} from "./settingsScreen";
export { NeedAHand, HelpDialog, HelpSection, HelpFooter, sendHelp, loadHelpDetails, helpMessageFor, type HelpCode, type HelpContext } from "./help";
export { SUPPORT_EMAIL } from "./update";
export { TutorialPlayer, openTutorial, closeTutorial, useTutorialVideo, installHostedAccessCard, SETUP_OFFLINE } from "./tutorial";
export {
  termServices,
  installTermServices,
  readStudentTerm,
  subscribeStudentTerm,
  parseDay,
  type TermServices,
  type StudentTerm,
  type TermNow,
  type TermSource,
} from "./term";
export {
  hasRecordingConsent,
  giveRecordingConsent,
  withdrawRecordingConsent,
  subscribeRecordingConsent,
  CONSENT_LABEL,
  CONSENT_WARNING,
  CONSENT_REMINDER,
  CONSENT_REFUSAL,
} from "./consent";
export * from "./today";
export * from "./notices";
export * from "./data";
export { registerFeature, unregisterFeature, feature, routes, routePaths, validWeek, isSettingsSection, type GlanceTile, type FeatureModule, type FeatureEntry } from "./routes";
// The "start in incognito" preference, which the Memory section sets.
export { setIncognitoDefault, useIncognitoDefault, readIncognitoDefault, applyIncognitoDefaultOnce } from "./privacy";
