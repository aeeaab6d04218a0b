import "./gallery.css";
import { Bell, BookOpen, Brain, CalendarDays, GraduationCap, House, Layers, ListChecks, Plus, Settings, TextAlignStart } from "lucide-react";
import { useEffect, useState } from "react";
import { dueText } from "../due";
import { ErrorBoundary } from "../ErrorBoundary";
import { ReadyMark } from "../ready";
import {
  BusyButton,
  Button,
  ButtonKbd,
  IconButton,
  KeyHint,
  ChipGroup,
  MultiChoice,
  OnOff,
  Segmented,
  ToggleChip,
  FormDialog,
  ExpandableRows,
  Field,
  Input,
  SearchField,
  MotionIcon,
  Card,
  DefinitionList,
  EmptyState,
  Label,
  PageGrid,
  PageHeader,
  PanelCard,
  SectionHeader,
  Stat,
  StatRow,
  ProgressLine,
  Skeleton,
  SkeletonCard,
  AlertNotice,
  InlineConfirm,
  NoteNotice,
  ProposalCard,
  InfoPopover,
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectLabel,
  SelectTrigger,
  SelectValue,
  DueText,
  StatusBadge,
  StatusMark,
  KeyboardGrid,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  TooltipProvider,
  TONES,
  UnitCodeChip,
  UnitDot,
  UnitInitialsBadge,
  type ButtonVariant,
} from "../ui";

const VARIANTS: ButtonVariant[] = ["primary", "secondary", "outline", "ghost", "text", "feature", "destructive", "destructive-solid", "link"];

type Theme = "light" | "dark" | "system";

function readTheme(): Theme {
  const t = new URLSearchParams(window.location.search).get("theme");
  return t === "light" || t === "dark" ? t : "system";
}

const NOW = new Date(2025, 2, 10, 9, 0);
const hoursFromNow = (h: number) => new Date(NOW.getTime() + h * 3_600_000);

const ASSESSMENTS = [
  { id: "a1", unit: "COMP2123", name: "Assignment 2", due: hoursFromNow(30) },
  { id: "a2", unit: "MATH1061", name: "Quiz 4", due: hoursFromNow(-5) },
  { id: "a3", unit: "INFO1111", name: "Reflection", due: hoursFromNow(170) },
];

function Thrower(): never {
  throw new Error("The sample screen failed on purpose so that the notice can be seen.");
}

// Every primitive on one page, for screenshots and end-to-end checks in test builds.
export function Gallery() {
  const [theme, setTheme] = useState<Theme>(readTheme);
  const [segment, setSegment] = useState<"week" | "month" | "term">("week");
  const [on, setOn] = useState(true);
  const [multi, setMulti] = useState<string[]>(["mon", "wed"]);
  const [chip, setChip] = useState(true);
  const [query, setQuery] = useState("graph theory");
  const [dialog, setDialog] = useState(new URLSearchParams(window.location.search).get("open") === "dialog");
  const [dialogName, setDialogName] = useState("");
  const [opened, setOpened] = useState<string | null>(null);
  const [selected, setSelected] = useState<string>("a1");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (theme === "system") delete document.documentElement.dataset.theme;
    else document.documentElement.dataset.theme = theme;
  }, [theme]);

  return (
    <TooltipProvider>
      <ReadyMark />
      <main className="gallery" data-gallery="">
        <PageHeader
          crumb="Test build"
          title="Interface primitives"
          meta={`${VARIANTS.length} button variants · 8 unit tones`}
          actions={<Segmented label="Theme" size="sm" value={theme} onChange={setTheme} options={[
            { value: "light", label: "Light" },
            { value: "dark", label: "Dark" },
            { value: "system", label: "System" },
          ]} />}
        />
        <PageGrid>
          <Card title="Buttons" meta="press feedback" span={12}>
            <div className="gallery-row">
              {VARIANTS.map((v) => (
                <Button key={v} variant={v}>
                  {v}
                </Button>
              ))}
            </div>
            <div className="gallery-row">
              <Button size="sm">Small</Button>
              <Button size="lg">
                Large <ButtonKbd>⏎</ButtonKbd>
              </Button>
              <Button disabled>Disabled</Button>
              <Button variant="outline" disabled>
                Disabled outline
              </Button>
              <BusyButton busy={busy} busyLabel="Saving" variant="secondary" onClick={() => setBusy(true)}>
                Save
              </BusyButton>
              <IconButton label="Add a deadline">
                <Plus />
              </IconButton>
              <IconButton label="Notifications" size="icon" variant="secondary">
                <Bell />
              </IconButton>
              <KeyHint>⌘K</KeyHint>
            </div>
          </Card>

          <Card title="Fields" span={6}>
            <div className="gallery-stack">
              <Field label="Unit name" hint="As it appears on your timetable.">
                <Input placeholder="Algorithms and Complexity" />
              </Field>
              <Field label="Unit code" error="Use letters then digits, like COMP2123.">
                <Input defaultValue="comp 21" aria-invalid="true" />
              </Field>
              <SearchField label="Search notes" value={query} onChange={setQuery} placeholder="Search notes" />
              <Select defaultValue="week">
                <SelectTrigger aria-label="Planner range">
                  <SelectValue placeholder="Choose a range" />
                </SelectTrigger>
                <SelectContent>
                  <SelectGroup>
                    <SelectLabel>Range</SelectLabel>
                    <SelectItem value="week">This week</SelectItem>
                    <SelectItem value="fortnight">Two weeks</SelectItem>
                    <SelectItem value="term">The whole term</SelectItem>
                  </SelectGroup>
                </SelectContent>
              </Select>
            </div>
          </Card>

          <Card title="Choices" span={6}>
            <div className="gallery-stack">
              <Segmented label="Calendar view" value={segment} onChange={setSegment} options={[
                { value: "week", label: "Week" },
                { value: "month", label: "Month" },
                { value: "term", label: "Term" },
              ]} />
              <OnOff label="Reminders" on={on} onChange={setOn} />
              <MultiChoice label="Study days" on={multi} onToggle={(d) => setMulti((m) => (m.includes(d) ? m.filter((x) => x !== d) : [...m, d]))} options={[
                { value: "mon", label: "Mon" },
                { value: "tue", label: "Tue" },
                { value: "wed", label: "Wed" },
                { value: "thu", label: "Thu" },
                { value: "fri", label: "Fri" },
              ]} />
              <ChipGroup label="Filters">
                <ToggleChip on={chip} onClick={() => setChip(!chip)}>
                  Hurdles only
                </ToggleChip>
                <ToggleChip on={false} onClick={() => {}}>
                  Group work
                </ToggleChip>
              </ChipGroup>
              <div className="gallery-row">
                <InfoPopover label="About weighting" detail={() => <p className="type-small">Weights add up to 100 % across a unit.</p>} />
                <Button variant="secondary" onClick={() => setDialog(true)}>
                  Open dialog
                </Button>
              </div>
            </div>
          </Card>

          <Card title="Units and status" span={4}>
            <div className="gallery-stack">
              <div className="gallery-row">
                {TONES.map((t, i) => (
                  <UnitCodeChip key={t} tone={t} code={`UNIT${1000 + i * 111}`} />
                ))}
              </div>
              <div className="gallery-row">
                {TONES.map((t, i) => (
                  <UnitInitialsBadge key={t} tone={t} code={`UNIT${1000 + i * 111}`} initials={t.slice(0, 2).toUpperCase()} />
                ))}
              </div>
              <div className="gallery-row">
                {TONES.slice(0, 4).map((t) => (
                  <UnitDot key={t} tone={t} label={t.toUpperCase()} />
                ))}
              </div>
              <div className="gallery-row">
                {(["neutral", "urgent", "warn", "action", "good", "rule"] as const).map((t) => (
                  <StatusBadge key={t} tone={t}>
                    {t}
                  </StatusBadge>
                ))}
              </div>
              <StatusMark status="connected" detail="synced 2 min ago" />
              <StatusMark status="attention" />
              <StatusMark status="off" />
            </div>
          </Card>

          <Card title="Due text" span={4}>
            <DefinitionList
              rows={[-100, -5, -0.5, 0.4, 5, 30, 47, 100, 170, 400].map((h) => [`${h} h`, <DueText key={h} due={hoursFromNow(h)} now={NOW} />] as const)}
            />
          </Card>

          <Card title="Stats" span={4} tier="hero">
            <StatRow>
              <Stat label="Due this week" value="4" sub="2 hurdles" urgent />
              <Stat label="Average" value="78.4" sub="Distinction" to="/units" />
              <Stat label="Cards due" value="36" sub="about 12 min" />
            </StatRow>
          </Card>

          <Card title="Notices" span={6}>
            <div className="gallery-stack">
              <AlertNotice title="Canvas could not be reached" body="Your token may have expired." action={<Button variant="outline" size="sm">Try again</Button>} />
              <NoteNotice title="Marks are estimates" body="They follow your unit outline until Canvas says otherwise." />
              <ProposalCard title="Block out two hours for Assignment 2?" why="It is due in 30 hours and you have nothing planned." onAccept={() => {}} onDismiss={() => {}} />
              <InlineConfirm question="Delete this deadline?" detail="It is removed from every view." confirmLabel="Delete" onConfirm={() => {}} onKeep={() => {}} />
              <ErrorBoundary label="Sample screen">
                <Thrower />
              </ErrorBoundary>
            </div>
          </Card>

          <Card title="Structure" span={6}>
            <div className="gallery-stack">
              <SectionHeader title="Section header" meta="3 items" action={<Button variant="text" size="sm">See all</Button>} />
              <PanelCard label="Panel card" action={<Label>label</Label>}>
                <p className="type-small">A small surface card with a control-style heading.</p>
              </PanelCard>
              <EmptyState title="No deadlines this week" body="Add one by hand or connect Canvas to bring them in." action={<Button size="sm">Add a deadline</Button>} layout="split" />
              <ExpandableRows rows={[
                { title: "How are weights counted?", content: "Each assessment's weight is a share of the unit's final mark." },
                { title: "What is a hurdle?", content: "A task you must pass to pass the unit." },
              ]} />
              <Tabs defaultValue="line">
                <TabsList>
                  <TabsTrigger value="line">Line tabs</TabsTrigger>
                  <TabsTrigger value="other">Other tab</TabsTrigger>
                </TabsList>
                <TabsContent value="line">
                  <Tabs defaultValue="a">
                    <TabsList variant="pills">
                      <TabsTrigger value="a">Pills</TabsTrigger>
                      <TabsTrigger value="b">Second</TabsTrigger>
                    </TabsList>
                  </Tabs>
                </TabsContent>
                <TabsContent value="other">Other content</TabsContent>
              </Tabs>
            </div>
          </Card>

          <Card title="Keyboard grid" meta={opened ? `opened ${opened}` : "Enter opens a row"} span={8} flush>
            <KeyboardGrid
              label="Deadlines"
              rows={ASSESSMENTS}
              rowKey={(r) => r.id}
              selectedKey={selected}
              onOpen={(r) => {
                setOpened(r.name);
                setSelected(r.id);
              }}
              columns={[
                { key: "unit", header: "Unit", cell: (r) => <span className="type-mono">{r.unit}</span> },
                { key: "name", header: "Assessment", cell: (r) => r.name },
                { key: "due", header: "Due", align: "end", cell: (r) => <DueText due={r.due} now={NOW} /> },
              ]}
            />
          </Card>

          <Card title="Loading" span={4}>
            <div className="gallery-stack gallery-progress">
              <ProgressLine value={0.42} label="Downloading" inline />
              <ProgressLine inline />
              <Skeleton className="skeleton-line w-3/4" />
            </div>
          </Card>
          <div className="span-4">
            <SkeletonCard rows={4} />
          </div>
          <Card title="Icons" span={8} tier="quiet">
            <div className="gallery-row">
              {(
                [
                  ["today", House],
                  ["calendar", CalendarDays],
                  ["planner", ListChecks],
                  ["deadlines", TextAlignStart],
                  ["study", GraduationCap],
                  ["units", BookOpen],
                  ["revise", Layers],
                  ["brain", Brain],
                  ["settings", Settings],
                ] as const
              ).map(([name, Icon]) => (
                <Button key={name} variant="ghost" size="sm">
                  <MotionIcon icon={Icon} motion={name} />
                  {name}
                </Button>
              ))}
            </div>
          </Card>
          <p className="type-small gallery-foot span-12">{dueText(hoursFromNow(47), NOW).text} · sample dates are fixed</p>
        </PageGrid>
        <FormDialog
          open={dialog}
          onClose={() => setDialog(false)}
          title="Add a unit"
          description="Units you add by hand stay until you remove them."
          submitLabel="Add unit"
          disabled={dialogName.trim() === ""}
          onSubmit={() => setDialog(false)}
        >
          <Field label="Unit code" hint="Letters then digits.">
            <Input value={dialogName} onChange={(e) => setDialogName(e.target.value)} placeholder="COMP2123" />
          </Field>
        </FormDialog>
      </main>
    </TooltipProvider>
  );
}
