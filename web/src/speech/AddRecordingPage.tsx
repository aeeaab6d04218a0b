import { useEffect, useState } from "react";
import { AppDataProvider, courseServices, emptyAppData, isDesktopShell, ReadyMark, TooltipProvider, useApp } from "../frame";
import { AddRecordingForm } from "./AddRecordingForm";
import type { SaveResult } from "./addRecordingSave";
import "./recordings.css";

// The Add a recording form alone, for test builds until the notes library and the class session
// mount it: ?surface=gallery&page=add-recording[&theme=light|dark].
export function AddRecordingPage() {
  const [params] = useState(() => new URLSearchParams(window.location.search));
  useEffect(() => {
    const theme = params.get("theme");
    if (theme === "light" || theme === "dark") document.documentElement.dataset.theme = theme;
  }, [params]);
  const Data = courseServices().DataProvider;
  const body = <FormWithToast />;
  return (
    <TooltipProvider>
      <ReadyMark />
      <main className="add-recording-page" style={{ padding: 24, maxWidth: 640 }}>
        {Data ? <Data>{body}</Data> : <AppDataProvider data={emptyAppData(new Date(), isDesktopShell())}>{body}</AppDataProvider>}
      </main>
    </TooltipProvider>
  );
}

function FormWithToast() {
  const { toastMessage } = useApp();
  const [done, setDone] = useState<SaveResult | null>(null);
  const [round, setRound] = useState(0);
  return (
    <>
      <AddRecordingForm
        key={round}
        onDone={(result) => {
          setDone(result);
          setRound((r) => r + 1);
        }}
        onCancel={() => setRound((r) => r + 1)}
      />
      <p role="status" className="type-small" data-saved-path={done?.path ?? ""}>
        {toastMessage ?? ""}
      </p>
    </>
  );
}
