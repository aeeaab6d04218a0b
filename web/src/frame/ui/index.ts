// The shared primitives every screen builds with: buttons, fields, choices, dialogs, cards, tables,
// tooltips, badges and loading placeholders.
export { BusyButton, Button, ButtonKbd, IconButton, KeyHint, type ButtonSize, type ButtonVariant } from "./button";
export { cx } from "./cx";
export { AlertNotice, InlineConfirm, NoteNotice, ProposalCard } from "./notices";
export { TONES, UnitCodeChip, UnitDot, UnitInitialsBadge, type Tone } from "./units";
export { TOOLTIP_COMPOSER_DELAY, TOOLTIP_DELAY, Tooltip, TooltipProvider } from "./tooltip";
export { ChipGroup, MultiChoice, OnOff, Segmented, ToggleChip, type ChoiceOption } from "./choice";
export {
  Card,
  DefinitionList,
  EmptyState,
  InSettingsSection,
  Label,
  PageGrid,
  PageHeader,
  PanelCard,
  SectionHeader,
  Stat,
  StatRow,
  type CardSpan,
  type CardTier,
} from "./layout";
export { FormDialog, Scrim, ScrimLayer } from "./dialog";
export { ExpandableRows } from "./expandable";
export { Field, Input, SearchField } from "./fields";
export { MotionIcon, useIconMotion } from "./icon";
export { ProgressLine, Skeleton, SkeletonCard } from "./loading";
export { InfoPopover, Popover, PopoverContent, PopoverTrigger } from "./popover";
export { Select, SelectContent, SelectGroup, SelectItem, SelectLabel, SelectTrigger, SelectValue } from "./select";
export { DueText, StatusBadge, StatusMark, type BadgeTone, type MarkStatus } from "./status";
export { KeyboardGrid, Table, TableBody, TableCell, TableContainer, TableHead, TableHeader, TableRow, gridKey, type GridColumn } from "./table";
export { Tabs, TabsContent, TabsList, TabsTrigger } from "./tabs";
export { ScrollEdge, useScrollEdge } from "./scrollEdge";
