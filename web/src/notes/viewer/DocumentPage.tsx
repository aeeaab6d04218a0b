import { useEffect, useState } from "react";
import { ReadyMark, TooltipProvider } from "../../frame";
import { DocumentViewer } from "./DocumentViewer";
import { NotesFileSection } from "./sections";

// The viewer on one notes file, for test builds until the screens that host it exist:
// ?surface=gallery&page=document&path=<notes path>[&theme=light|dark][&panel=1].
export function DocumentPage() {
  const [params] = useState(() => new URLSearchParams(window.location.search));
  const path = params.get("path") ?? "";
  const name = path.slice(path.lastIndexOf("/") + 1);
  const [page, setPage] = useState(1);
  const [count, setCount] = useState<number | null>(null);
  useEffect(() => {
    const theme = params.get("theme");
    if (theme === "light" || theme === "dark") document.documentElement.dataset.theme = theme;
  }, [params]);
  return (
    <TooltipProvider>
      <ReadyMark />
      <main className="doc-test-page" data-document-page={page} data-document-count={count ?? ""} style={{ height: "100vh", padding: 16, boxSizing: "border-box", overflow: "hidden" }}>
        {params.get("panel") ? (
          <NotesFileSection name={name} path={path} onClose={() => window.history.back()} />
        ) : (
          <DocumentViewer source={{ name, path }} page={page} onPage={setPage} onPageCount={setCount} chrome="full" />
        )}
      </main>
    </TooltipProvider>
  );
}
