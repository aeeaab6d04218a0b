// The AI-use log in Settings: the deadlines AI was used on, and for each the statement to copy and
// every use. The "AI use" sheet is also what the assessment's own page hosts.
import { useState } from "react";
import {
  Card,
  copyText,
  EmptyState,
  FormDialog,
  NoteNotice,
  Segmented,
  shortDate,
  Skeleton,
  Table,
  TableBody,
  TableCell,
  TableHead,
  TableHeader,
  TableRow,
  TONES,
  UnitCodeChip,
  useApp,
  useLoader,
  courseServices,
  type Assessment,
} from "../frame";
import type { AiUseSectionProps } from "../courses";
import { aiStatement, aiUseTools, entryProvider, modelDisplayName, readAiUse, readWorkspaceAiUse, timeText, type AiUseEntry } from "./aiUse";
import { workspaceOf, type NotesWorkspace } from "./notes";
import "./ai.css";

export interface AiUseRow {
  assessment: Assessment;
  workspaceDir: string | null;
  entries: AiUseEntry[];
}

// Every assessment with at least one use, most recently used first.
export async function gatherAiUse(assessments: readonly Assessment[]): Promise<AiUseRow[]> {
  const listed = new Map<string, Promise<NotesWorkspace[]>>();
  const rows = await Promise.all(
    assessments.map(async (a) => {
      const workspaceDir = await workspaceOf(a, listed).catch(() => null);
      const entries = await readAiUse({ id: a.id, name: a.name, workspaceDir }).catch(() => []);
      return { assessment: a, workspaceDir, entries };
    }),
  );
  const last = (r: AiUseRow) => r.entries.at(-1)?.when ?? "";
  return rows.filter((r) => r.entries.length > 0).sort((x, y) => (last(x) < last(y) ? 1 : last(x) > last(y) ? -1 : 0));
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function AiUseLogCard() {
  const { assessments, unitTone } = useApp();
  const key = assessments.map((a) => a.id).join("|");
  const loaded = useLoader(key, () => gatherAiUse(assessments));
  const [open, setOpen] = useState<AiUseRow | null>(null);
  const rows = loaded.data ?? null;
  return (
    <Card title="AI-use log" meta={rows ? plural(rows.length, "deadline", "deadlines") : undefined}>
      <p className="type-small">
        Each time you use AI on an assessment, Tuvora notes the model, the day and what it was for, beside the assessment's files. Open one to
        write the acknowledgement your unit asks for.
      </p>
      {rows === null ? (
        <Skeleton />
      ) : rows.length === 0 ? (
        <EmptyState title="Nothing logged yet." body="When you use AI on an assessment, it is noted here, ready for your AI statement." />
      ) : (
        <Table aria-label="AI use by deadline">
          <TableHeader>
            <TableRow>
              <TableHead>Deadline</TableHead>
              <TableHead>Unit</TableHead>
              <TableHead>Uses</TableHead>
              <TableHead>Last used</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {rows.map((r) => (
              <TableRow key={r.assessment.id} onClick={() => setOpen(r)} style={{ cursor: "pointer" }}>
                <TableCell>
                  <button type="button" className="link-button" onClick={() => setOpen(r)}>
                    {r.assessment.name}
                  </button>
                </TableCell>
                <TableCell>
                  <UnitCodeChip tone={unitTone(r.assessment.unit) ?? TONES[0]} code={r.assessment.unit} display={courseServices().displayCode} />
                </TableCell>
                <TableCell className="num">{r.entries.length}</TableCell>
                <TableCell>{shortDate(new Date(r.entries.at(-1)!.when))}</TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      )}
      {open && <AiUseSheet assessment={open.assessment} entries={open.entries} onClose={() => setOpen(null)} />}
    </Card>
  );
}

const bareEnd = (purpose: string) => purpose.trim().replace(/[.!?]+$/, "");

export function AiUseSheet({ assessment, entries, onClose }: { assessment: Assessment; entries: readonly AiUseEntry[]; onClose: () => void }) {
  const { units } = useApp();
  const [withEach, setWithEach] = useState(false);
  const [copied, setCopied] = useState<{ statement: string; ok: boolean } | null>(null);
  const unit = units.find((u) => u.code === assessment.unit);
  const unitName = unit?.name || courseServices().displayCode(assessment.unit);
  const statement = aiStatement({ name: assessment.name, unit: assessment.unit, unitName }, entries, { appendix: withEach });
  const copy = async () => setCopied({ statement, ok: await copyText(statement) });
  return (
    <FormDialog
      open
      onClose={onClose}
      title={assessment.name}
      description={
        <>
          <span className="type-label">AI use on this assessment</span> · {unitName} · {plural(entries.length, "use", "uses")}
        </>
      }
      submitLabel="Copy statement"
      cancelLabel="Close"
      initialFocus="title"
      onSubmit={() => void copy()}
    >
      {copied?.statement === statement && (
        <NoteNotice title={copied.ok ? "Copied. Paste it where your unit asks for it." : "Couldn't copy. Select the text and copy it."} />
      )}
      <section aria-label="Your AI statement">
        <h3 className="type-body-strong">Your AI statement</h3>
        <Segmented
          label="Statement length"
          options={[
            { value: "short", label: "Statement" },
            { value: "each", label: "With each use" },
          ]}
          value={withEach ? "each" : "short"}
          onChange={(v) => setWithEach(v === "each")}
        />
        <p className="ai-statement">{statement}</p>
        <p className="type-small">It says only what the log knows. Add how you checked or changed what you used before you submit.</p>
      </section>
      <section aria-label="Each use">
        <h3 className="type-body-strong">Each use</h3>
        <ul>
          {[...entries].reverse().map((e) => {
            const d = new Date(e.when);
            return (
              <li key={`${e.when}-${e.model}-${e.purpose}`}>
                <div className="type-small">
                  {shortDate(d)} · {timeText(d)} · {modelDisplayName(e.model)}, {aiUseTools[entryProvider(e)].publisher}
                </div>
                <div>To {bareEnd(e.purpose)}</div>
                {e.excerpt && <div className="type-small">"{e.excerpt}"</div>}
              </li>
            );
          })}
        </ul>
      </section>
    </FormDialog>
  );
}

// The assessment workspace's AI-use section: what the log holds for this assessment (the uses kept
// beside the workspace's files included), and the sheet with the statement to copy. A folder that
// matches no assessment shows the uses logged in it.
export function WorkspaceAiUse({ workspace, assessment }: AiUseSectionProps) {
  const key = `${assessment?.id ?? ""}\u0000${workspace.dir}`;
  const loaded = useLoader(key, () =>
    assessment ? readAiUse({ id: assessment.id, name: assessment.name, workspaceDir: workspace.dir }) : readWorkspaceAiUse(workspace.dir),
  );
  const [open, setOpen] = useState(false);
  const entries = loaded.data ?? null;
  if (entries === null) return <Skeleton />;
  if (entries.length === 0) return <p className="type-small">Nothing logged yet. When you use AI on this assessment, it is noted here.</p>;
  const last = entries.at(-1)!;
  return (
    <div className="workspace-ai-use-log">
      <p className="type-small">
        {plural(entries.length, "use", "uses")} logged · last {shortDate(new Date(last.when))}, {bareEnd(last.purpose)}
      </p>
      {assessment && (
        <button type="button" className="link-button" onClick={() => setOpen(true)}>
          Open the AI-use log
        </button>
      )}
      {assessment && open && <AiUseSheet assessment={assessment} entries={entries} onClose={() => setOpen(false)} />}
    </div>
  );
}
