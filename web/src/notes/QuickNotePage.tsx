import { useEffect, useState } from "react";
import { AppDataProvider, Button, courseServices, emptyAppData, isDesktopShell, ReadyMark, TooltipProvider, useApp } from "../frame";
import { LooseNotesList } from "./LooseNotes";
import { QuickNoteLine } from "./QuickNote";

// The quick note line with the unit's notes without a week and the note editor, for test builds
// until the unit screens host them: ?surface=gallery&page=quick-note&unit=<unit code>[&theme=light|dark].
export function QuickNotePage() {
  const [params] = useState(() => new URLSearchParams(window.location.search));
  const unit = params.get("unit") || null;
  useEffect(() => {
    const theme = params.get("theme");
    if (theme === "light" || theme === "dark") document.documentElement.dataset.theme = theme;
  }, [params]);
  const Data = courseServices().DataProvider;
  const body = (
    <>
      <QuickNoteLine unit={unit} />
      <LooseNotesList unit={unit} />
      <ToastLine />
    </>
  );
  return (
    <TooltipProvider>
      <ReadyMark />
      <main className="quick-note-page" style={{ padding: 16, maxWidth: 640, display: "flex", flexDirection: "column", gap: 16 }}>
        {Data ? <Data>{body}</Data> : <AppDataProvider data={emptyAppData(new Date(), isDesktopShell())}>{body}</AppDataProvider>}
      </main>
    </TooltipProvider>
  );
}

function ToastLine() {
  const { toastMessage, toastUndo, clearToast } = useApp();
  return (
    <p role="status" className="type-small quick-note-toast">
      {toastMessage ?? ""}
      {toastUndo && (
        <Button size="sm" variant="ghost" onClick={() => (clearToast(), toastUndo())}>
          Undo
        </Button>
      )}
    </p>
  );
}
