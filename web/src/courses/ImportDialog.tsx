import { useEffect, useMemo, useRef, useState, type ChangeEvent } from "react";
import { Button, Field, FormDialog, Input, platformWording, useApp } from "../frame";
import { extractText } from "../notes";
import { haptic } from "../shell";
import { formatNumber } from "./assessments";
import { addPast, parseResults } from "./marks";
import { resultsPortalName } from "./universities";

const PLAIN_TEXT = /\.(?:csv|tsv|txt)$/i;
const SPREADSHEET = /\.(?:xlsx|xls|xlsm)$/i;
const units = (n: number) => `${n} unit${n === 1 ? "" : "s"}`;

// A workbook's rows as tab-separated lines, every sheet after the other, without the sheet headings.
async function workbookRows(file: File): Promise<string> {
  const read = await extractText(new Uint8Array(await file.arrayBuffer()), { name: file.name });
  return read.text
    .split("\n")
    .filter((line) => !line.startsWith("## "))
    .join("\n");
}

export function ImportDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { toast } = useApp();
  const [text, setText] = useState("");
  const [semester, setSemester] = useState("");
  const [reading, setReading] = useState(false);
  const [fileNote, setFileNote] = useState<string | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!open) return;
    setText("");
    setSemester("");
    setFileNote(null);
  }, [open]);
  const read = useMemo(() => parseResults(text, semester), [text, semester]);
  const n = read.rows.length;

  const choose = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file) return;
    setFileNote(null);
    const sheet = SPREADSHEET.test(file.name);
    if (!sheet && !PLAIN_TEXT.test(file.name)) {
      setFileNote(`Nothing readable in ${file.name}.`);
      return;
    }
    setReading(true);
    try {
      const content = sheet ? await workbookRows(file) : await file.text();
      if (parseResults(content, semester).rows.length === 0) setFileNote(`Nothing readable in ${file.name}.`);
      setText(content);
    } catch {
      setFileNote(`Nothing readable in ${file.name}.`);
    } finally {
      setReading(false);
    }
  };

  const submit = () => {
    if (n === 0) return;
    addPast(read.rows);
    haptic("alignment");
    toast(`Imported ${units(n)}`);
    onClose();
  };

  return (
    <FormDialog
      open={open}
      onClose={onClose}
      title="Import past results"
      description={`Paste them from ${resultsPortalName()}, or choose a spreadsheet. Nothing is saved until you have seen what was read.`}
      submitLabel={`Import ${units(n)}`}
      disabled={n === 0}
      onSubmit={submit}
    >
      <label className="field">
        <span className="type-label field-label">Paste your results</span>
        <textarea className="input import-paste" name="results" rows={6} value={text} onChange={(e) => setText(e.target.value)} />
        <span className="field-hint type-small">The unit code, the mark and the credit points. Extra columns are ignored.</span>
      </label>
      <div className="field">
        <span className="type-label field-label">Choose a file</span>
        <input ref={chooser} type="file" hidden accept=".csv,.tsv,.txt,.xlsx,.xls,.xlsm" onChange={(e) => void choose(e)} />
        <div>
          <Button variant="outline" size="sm" disabled={reading} onClick={() => chooser.current?.click()}>
            {reading ? "Reading" : "Choose a file"}
          </Button>
        </div>
        <span className="field-hint type-small">{fileNote ?? platformWording("CSV, TSV or Excel. It is read on this Mac and never uploaded.")}</span>
      </div>
      <Field label="Semester" hint="Used for any row that does not carry one of its own.">
        <Input name="semester" value={semester} onChange={(e) => setSemester(e.target.value)} autoComplete="off" />
      </Field>
      <section className="import-preview" aria-label="What was read">
        {text.trim() !== "" && n === 0 ? (
          <>
            <p className="type-body-strong">Nothing read</p>
            <p className="type-small">No line had both a unit code and a mark on it.</p>
          </>
        ) : (
          <p className="type-body-strong">
            {n > 0 ? `${units(n)} read` : "Nothing read yet"}
            {read.skipped.length > 0 && <span className="type-small import-skipped-count">{` · ${read.skipped.length} skipped`}</span>}
          </p>
        )}
        {n > 0 && (
          <ul className="import-rows">
            {read.rows.map((r, i) => (
              <li key={i} className="finished-row">
                <span className="finished-code type-body-strong">{r.code}</span>
                <span className="finished-name type-body">{r.name}</span>
                <span className="type-small num">{formatNumber(r.credit)} cp</span>
                <span className="finished-mark num">{formatNumber(r.mark)}</span>
                <span className="type-small">{r.term}</span>
              </li>
            ))}
          </ul>
        )}
        {read.skipped.slice(0, 4).map((s, i) => (
          <p key={i} className="type-small import-skipped">{`Skipped ${s.line} (${s.reason})`}</p>
        ))}
        {read.skipped.length > 4 && <p className="type-small import-skipped">{`and ${read.skipped.length - 4} more`}</p>}
      </section>
    </FormDialog>
  );
}
