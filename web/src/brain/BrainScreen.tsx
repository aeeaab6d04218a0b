// "Brain": the whole notes folder in four sections, Library, Graph, Memory and Chats.
import { useCallback } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { ChatsView, MemoryView, useIncognito } from "../ai";
import { Button, EmptyState, PageHeader, SkeletonCard, Tabs, TabsContent, TabsList, TabsTrigger, useLoader } from "../frame";
import { DESKTOP_ONLY_MESSAGE, NO_NOTES_FOLDER_MESSAGE } from "../notes";
import { loadLibrary } from "./data";
import { GraphSection } from "./GraphView";
import { INCOGNITO_NOTES, LibrarySection } from "./Library";
import { useBrainPieces } from "./pieces";
import "./brain.css";

export const BRAIN_TABS = [
  { id: "notes", label: "Library" },
  { id: "graph", label: "Graph" },
  { id: "memory", label: "Memory" },
  { id: "chats", label: "Chats" },
] as const;
type TabId = (typeof BRAIN_TABS)[number]["id"];

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function BrainScreen() {
  const [params, setParams] = useSearchParams();
  const navigate = useNavigate();
  const pieces = useBrainPieces();
  const incognito = useIncognito();
  const asked = params.get("tab");
  const tab: TabId = BRAIN_TABS.some((t) => t.id === asked) ? (asked as TabId) : "notes";
  const loaded = useLoader("brain", loadLibrary);
  const noFolder = loaded.error === NO_NOTES_FOLDER_MESSAGE || loaded.error === DESKTOP_ONLY_MESSAGE;

  const pick = (next: string) =>
    setParams(
      (p) => {
        const q = new URLSearchParams(p);
        if (next === "notes") q.delete("tab");
        else q.set("tab", next);
        return q;
      },
      { replace: true },
    );
  // A note opened from the graph shows in the Library, from the top.
  const openNote = useCallback(
    (path: string) => {
      setParams(() => new URLSearchParams({ note: path }));
      document.querySelector("main")?.scrollTo?.({ top: 0 });
    },
    [setParams],
  );

  const data = loaded.data;
  let meta: string | undefined;
  if (data) {
    const shown = data.notes.filter((n) => n.shelf !== "hidden");
    const memories = data.notes.filter((n) => n.kind === "memory").length;
    const chats = data.notes.filter((n) => n.kind === "chat").length;
    meta = [data.index.name, shown.length > 0 ? plural(shown.length, "note", "notes") : null, memories > 0 ? plural(memories, "memory", "memories") : null, chats > 0 ? plural(chats, "chat", "chats") : null]
      .filter(Boolean)
      .join(" · ");
  }
  const actions = noFolder ? (
    <Button size="sm" variant="outline" onClick={() => navigate("/settings/general")}>
      Open settings
    </Button>
  ) : pieces.ImportNotes ? (
    <pieces.ImportNotes disabled={incognito} title={incognito ? INCOGNITO_NOTES : undefined} />
  ) : null;

  const notesSection = (render: (d: NonNullable<typeof data>) => React.ReactNode, noFolderText: [string, string]) => {
    if (noFolder) return <EmptyState title={noFolderText[0]} body={noFolderText[1]} />;
    if (loaded.error)
      return (
        <EmptyState
          title="The notes did not load"
          body={loaded.error}
          action={
            <Button size="sm" variant="outline" onClick={loaded.reload}>
              Retry
            </Button>
          }
        />
      );
    if (!data) return <SkeletonCard label={tab === "graph" ? "Building the graph" : "Reading your notes"} />;
    return render(data);
  };

  return (
    <div className="brain-page">
      <PageHeader title="Brain" meta={meta} actions={actions} />
      <Tabs value={tab} onValueChange={pick}>
        <TabsList aria-label="Brain section">
          {BRAIN_TABS.map((t) => (
            <TabsTrigger key={t.id} value={t.id}>
              {t.label}
            </TabsTrigger>
          ))}
        </TabsList>
        <TabsContent value="notes">
          {tab === "notes" && notesSection((d) => <LibrarySection data={d} reload={loaded.reload} />, ["No notes folder yet", "Choose your notes folder in Settings to browse your notes here."])}
        </TabsContent>
        <TabsContent value="graph">
          {tab === "graph" && notesSection((d) => <GraphSection data={d} open={params.get("note")} onOpen={openNote} />, ["No graph yet", "Choose your notes folder in Settings to see your notes as a graph."])}
        </TabsContent>
        <TabsContent value="memory">{tab === "memory" && <MemoryView />}</TabsContent>
        <TabsContent value="chats">{tab === "chats" && <ChatsView />}</TabsContent>
      </Tabs>
    </div>
  );
}
