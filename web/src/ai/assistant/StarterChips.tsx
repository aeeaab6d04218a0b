// Today's question starters: a finished question is asked in the panel at once; one that ends in a
// space is for the student to finish, so it goes into the panel's box instead.
import { Button, useAssistantOpen, type Starter } from "../../frame";
import { useOptionalAssistant } from "./state";

export function StarterChips({ starters }: { starters: Starter[] }) {
  const a = useOptionalAssistant();
  const opener = useAssistantOpen();
  if (!a) return null;
  const pick = (s: Starter) => {
    opener.setOpen(true);
    if (/\s$/.test(s.text)) a.setDraft(s.text);
    else void a.ask(s.text);
  };
  return (
    <div className="wemi-starters" role="group" aria-label="Ask Wemi">
      {starters.map((s) => (
        <Button key={s.label} size="sm" variant="outline" disabled={a.busy} onClick={() => pick(s)}>
          {s.label}
        </Button>
      ))}
    </div>
  );
}
