import { useState } from "react";
import { ReadyMark, TooltipProvider } from "../frame";
import { looseNotesOf, looseNoteSize } from "./loose";
import { QuickNoteLine } from "./QuickNote";

// The quick note line with the unit's loose notes, for test builds until the unit screens host it:
// ?surface=gallery&page=quick-note&unit=<unit code>.
export function QuickNotePage() {
  const [unit] = useState(() => new URLSearchParams(window.location.search).get("unit") || null);
  const [, setVersion] = useState(0);
  return (
    <TooltipProvider>
      <ReadyMark />
      <main style={{ padding: 16, maxWidth: 640 }}>
        <QuickNoteLine unit={unit} onSaved={() => setVersion((v) => v + 1)} />
        <ul aria-label="Notes without a week">
          {looseNotesOf(unit).map((n) => (
            <li key={n.id} className="type-small">
              {`${n.title || "Untitled note"} · ${looseNoteSize(n.text)}${n.path ? "" : " · not filed yet"}`}
            </li>
          ))}
        </ul>
      </main>
    </TooltipProvider>
  );
}
