// "Mark my work" beside the composer in a project scope: disabled with its reason when marking cannot
// run, otherwise a chooser of the folder's files that starts an estimate in the chat.
import { useEffect, useId, useRef, useState, type RefObject } from "react";
import { Button, useApp, useMounted } from "../../frame";
import { isProviderId, providerMakers } from "../registry";
import { useAiBlockReason, blockMessages } from "../policy";
import { useAssistant } from "./state";

export const NEEDS_RUBRIC = "Needs a rubric. Add one on the project's Brief tab.";
export const NOTHING_TO_MARK = "Nothing to mark yet. Attach your work, or add it to the folder.";

// Where the work goes, named by the route in force (the hosted allowance reaches Anthropic).
export function markingGoesTo(route: { kind: string; provider?: string } | null | undefined): string {
  const provider = route?.kind === "own_key" && isProviderId(route.provider) ? route.provider : "anthropic";
  return `Your work, the brief and the rubric go to ${providerMakers[provider]}.`;
}

// Why marking cannot start, or null when it can.
export function markBlock(n: { policy: string | null; canMark: boolean; files: number }): string | null {
  if (n.policy) return n.policy;
  if (!n.canMark) return NEEDS_RUBRIC;
  if (n.files === 0) return NOTHING_TO_MARK;
  return null;
}

export function MarkControl({ composer, noticeSaysIt }: { composer: RefObject<HTMLTextAreaElement | null>; noticeSaysIt: boolean }) {
  const a = useAssistant();
  const app = useApp();
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const listId = useId();
  const scope = a.scope;
  const reason = useAiBlockReason({ unit: scope.kind === "none" ? null : scope.unit, assessmentId: scope.kind === "none" ? null : (scope.assessmentId ?? null) });
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        setOpen(false);
        trigger.current?.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);
  // The focus is handed back only while the control is on the page.
  const mounted = useMounted();
  if (scope.kind !== "project") return null;
  const blocked = markBlock({ policy: reason ? blockMessages[reason] : null, canMark: a.canMark, files: a.projectFiles.length });
  if (blocked)
    return (
      <span className="wemi-mark">
        <Button variant="ghost" size="sm" disabled>
          Mark my work
        </Button>
        {!(noticeSaysIt && reason) && <span className="type-small wemi-mark-reason">{blocked}</span>}
      </span>
    );

  const choose = (path: string) => {
    setOpen(false);
    const name = path.split("/").pop() || path;
    const target = path === "draft.md" ? { kind: "draft" as const } : { kind: "file" as const, path: `${scope.dir}/${path}` };
    void a.markMyWork(target, name, () => {
      // Once the send was answered, focus goes back (after the question's own dialog has let go of
      // it) unless another dialog holds it.
      const back = (tries: number) => {
        if (!mounted.current) return;
        if (document.querySelector("[role=dialog], [role=alertdialog]")) {
          if (tries > 0) window.setTimeout(() => back(tries - 1), 50);
          return;
        }
        const chooser = trigger.current;
        (chooser && !chooser.disabled ? chooser : composer.current)?.focus();
      };
      window.setTimeout(() => back(40), 0);
    });
  };

  return (
    <span className="wemi-mark">
      <Button
        ref={trigger}
        variant="outline"
        size="sm"
        title="Estimate a mark against the rubric"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        disabled={a.marking || a.busy}
        onClick={() => setOpen((o) => !o)}
      >
        {a.marking ? "Marking…" : "Mark my work"}
      </Button>
      {open && (
        <div id={listId} className="wemi-mark-menu" role="group" aria-labelledby={`${listId}-h`}>
          <p id={`${listId}-h`} className="type-label">
            Mark which file?
          </p>
          <ul>
            {a.projectFiles.map((f) => (
              <li key={f.path}>
                <button type="button" className="wemi-mark-file" onClick={() => choose(f.path)}>
                  {f.path}
                </button>
              </li>
            ))}
          </ul>
          <p className="type-small">{markingGoesTo(app.live.aiRoute)}</p>
        </div>
      )}
    </span>
  );
}
