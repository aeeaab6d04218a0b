import {
  BookOpen,
  Brain,
  CalendarDays,
  ChartColumn,
  GraduationCap,
  House,
  Layers,
  ListChecks,
  Settings,
  ShieldCheck,
  TextAlignStart,
  type LucideIcon,
} from "lucide-react";

// The sidebar's navigation list. It is fixed and does not follow the registry's groups: a screen
// that this build lacks still has its item, and its route lands on Today.

export interface NavItem {
  id: string;
  label: string;
  path: string;
  icon: LucideIcon;
}

export interface NavGroup {
  id: string;
  label: string;
  items: NavItem[];
}

export const NAV_GROUPS: readonly NavGroup[] = [
  {
    id: "plan",
    label: "Plan",
    items: [
      { id: "today", label: "Today", path: "/today", icon: House },
      { id: "calendar", label: "Calendar", path: "/calendar", icon: CalendarDays },
      { id: "planner", label: "Planner", path: "/planner", icon: ListChecks },
      { id: "deadlines", label: "Deadlines", path: "/deadlines", icon: TextAlignStart },
    ],
  },
  {
    id: "study",
    label: "Learn",
    items: [
      { id: "study", label: "Study", path: "/study", icon: GraduationCap },
      { id: "units", label: "Units", path: "/units", icon: BookOpen },
      { id: "revise", label: "Revise", path: "/revise", icon: Layers },
      { id: "brain", label: "Brain", path: "/brain", icon: Brain },
    ],
  },
];

export const WEMI_ITEM = { id: "wemi", label: "Wemi", path: "/wemi" } as const;

export const BADGE_DESCRIPTIONS: Record<string, string> = {
  deadlines: "due in the next 7 days",
  revise: "cards due",
};

// Registry icons by their icon-set name.
export const ICONS: Record<string, LucideIcon> = {
  house: House,
  "calendar-days": CalendarDays,
  "list-checks": ListChecks,
  "text-align-start": TextAlignStart,
  "graduation-cap": GraduationCap,
  "book-open": BookOpen,
  layers: Layers,
  brain: Brain,
  settings: Settings,
  "chart-column": ChartColumn,
  "shield-check": ShieldCheck,
};

export const under = (path: string, root: string) => path === root || path.startsWith(root + "/");

// An item is current on its own path and below it; Units gives way to the row of the unit whose
// page is open.
export function isNavCurrent(path: string, item: { id: string; path: string }): boolean {
  if (item.id === "units") return path === item.path;
  return under(path, item.path);
}

export function navName(label: string, badge: number | null, description: string | undefined): string {
  return badge !== null && description ? `${label}, ${badge} ${description}` : label;
}
