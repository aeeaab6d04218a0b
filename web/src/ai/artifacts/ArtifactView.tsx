// The artifact view in the side pane: title, kind, version picker, Copy, Save and Open in Brain, and
// the version drawn by its kind's view; a deck offers its cards to Revise, a plan its blocks to the
// calendar.

import { useEffect, useMemo, useState } from "react";
import { BusyButton, Button, Markdown, copyText, useApp } from "../../frame";
import { useIncognito } from "../chats";
import { ChartView } from "./ChartView";
import { DiagramView } from "./DiagramView";
import { HeadedTable } from "./HeadedTable";
import { kindLabel, readCards, readPlan, readQuiz, readTable, type ArtifactRecord } from "./model";
import { cleanPage } from "./page";
import { saveArtifact, type SaveTarget } from "./save";
import { CardsToRevise, OpenInBrain, PlanToCalendar, rememberSaved, savedNote, versionKey } from "./actions";
import "./artifacts.css";

export interface ArtifactViewProps {
  artifact: ArtifactRecord;
  // The version asked for, or null for the latest.
  version: number | null;
  target: SaveTarget;
  onClose?: () => void;
  fit?: boolean;
  // The chat the artifact belongs to: what was saved or added is remembered by chat and version.
  chat?: string;
}

export function versionText(n: number, latest: number, count: number): string {
  return count === 1 ? "Version 1" : `Version ${n} of ${latest}`;
}

// Saving one version as a note: whether it is being saved, the note it made (also when saved from
// another view of the same chat), and the press that saves it and says where it went.
export function useSaveVersion(artifact: ArtifactRecord, n: number, target: SaveTarget, chat: string) {
  const app = useApp();
  const key = versionKey(chat, artifact.id, n);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState<{ key: string; path: string } | null>(null);
  const savedPath = saved?.key === key ? saved.path : savedNote(key);
  const save = async (): Promise<void> => {
    setSaving(true);
    try {
      const done = await saveArtifact(artifact, n, target);
      rememberSaved(key, done.path);
      setSaved({ key, path: done.path });
      app.toast(`Saved as ${done.name} in ${target.folder}`);
    } catch (error) {
      app.toast(error instanceof Error ? error.message : String(error));
    } finally {
      setSaving(false);
    }
  };
  return { saving, savedPath, save };
}

export function ArtifactView({ artifact, version, target, onClose, fit = false, chat = "" }: ArtifactViewProps) {
  const latest = artifact.versions[artifact.versions.length - 1];
  const [chosen, setChosen] = useState<number>(version ?? latest.n);
  useEffect(() => setChosen(version ?? latest.n), [version, latest.n]);
  const shown = artifact.versions.find((v) => v.n === chosen) ?? latest;
  const app = useApp();
  const incognito = useIncognito();
  const key = versionKey(chat, artifact.id, shown.n);
  const { saving, savedPath, save } = useSaveVersion(artifact, shown.n, target, chat);

  const copy = async (): Promise<void> => {
    const ok = await copyText(shown.content).catch(() => false);
    app.toast(ok ? "Copied" : "It could not be copied to the clipboard");
  };

  return (
    <article className="artifact-view" aria-label={artifact.title}>
      <header className="artifact-view-head">
        <div className="artifact-view-title">
          <h3 className="type-heading">{artifact.title}</h3>
          <span className="type-small artifact-kind">{kindLabel(artifact.kind)}</span>
        </div>
        {artifact.versions.length === 1 ? (
          <span className="type-small">Version 1</span>
        ) : (
          <select aria-label="Version" className="artifact-version" value={shown.n} onChange={(e) => setChosen(Number(e.target.value))}>
            {[...artifact.versions].reverse().map((v) => (
              <option key={v.n} value={v.n}>
                {v.n === shown.n ? versionText(v.n, latest.n, artifact.versions.length) : `Version ${v.n}`}
              </option>
            ))}
          </select>
        )}
        {onClose && (
          <Button variant="ghost" size="sm" onClick={onClose}>
            Close the panel
          </Button>
        )}
      </header>
      <div className="artifact-view-actions">
        <Button variant="secondary" size="sm" onClick={() => void copy()}>
          Copy
        </Button>
        <BusyButton
          size="sm"
          busy={saving}
          busyLabel="Saving"
          disabled={incognito}
          title={incognito ? "Incognito is on, so nothing is written to your notes." : `Saves a new note in ${target.folder}. Wemi wrote it, so the note says so.`}
          onClick={() => void save()}
        >
          {target.label}
        </BusyButton>
        <OpenInBrain path={savedPath} />
      </div>
      <div className="artifact-view-body">
        <KindView kind={artifact.kind} title={artifact.title} content={shown.content} language={artifact.language} fit={fit} />
        {artifact.kind === "flashcards" && <DeckActions key={key} content={shown.content} title={artifact.title} unit={target.unit} doneKey={key} />}
        {artifact.kind === "study_plan" && <PlanActions key={key} content={shown.content} artifact={artifact} unit={target.unit} doneKey={key} />}
      </div>
    </article>
  );
}

export function KindView({ kind, title, content, language, fit }: { kind: string; title: string; content: string; language: string; fit: boolean }) {
  const version = useMemo(() => ({ content }), [content]);
  switch (kind) {
    case "chart":
      return <ChartView title={title} version={version} />;
    case "diagram":
      return <DiagramView title={title} version={version} fit={fit} />;
    case "table":
      return <TableView content={content} />;
    case "code":
      return (
        <figure className="artifact-code">
          {language && <figcaption className="type-small">{language}</figcaption>}
          <pre>
            <code>{content}</code>
          </pre>
        </figure>
      );
    case "flashcards":
      return <CardsView content={content} />;
    case "quiz":
      return <QuizView content={content} />;
    case "study_plan":
      return <PlanView content={content} />;
    case "page":
      return <PageView content={content} fit={fit} title={title} />;
    default:
      return <Markdown source={content} className="wemi-answer" />;
  }
}

function DeckActions({ content, title, unit, doneKey }: { content: string; title: string; unit: string | null; doneKey: string }) {
  const cards = useMemo(() => readCards(content), [content]);
  return cards.length > 0 ? <CardsToRevise cards={cards} title={title} unit={unit} doneKey={doneKey} /> : null;
}

function PlanActions({ content, artifact, unit, doneKey }: { content: string; artifact: ArtifactRecord; unit: string | null; doneKey: string }) {
  const { units } = useApp();
  const blocks = useMemo(() => readPlan(content, (code) => units.some((u) => u.code === code)), [content, units]);
  const which = useMemo(() => ({ id: artifact.id, title: artifact.title }), [artifact.id, artifact.title]);
  return blocks.length > 0 ? <PlanToCalendar blocks={blocks} artifact={which} unit={unit} doneKey={doneKey} /> : null;
}

function TableView({ content }: { content: string }) {
  const table = useMemo(() => readTable(content), [content]);
  if (!table) return <pre className="artifact-pre">{content}</pre>;
  return (
    <div className="artifact-table-wrap">
      <HeadedTable className="artifact-table" head={table.head} rows={table.rows} />
    </div>
  );
}

function CardsView({ content }: { content: string }) {
  const cards = useMemo(() => readCards(content), [content]);
  const [at, setAt] = useState(0);
  const [shown, setShown] = useState(false);
  if (cards.length === 0) return <p className="artifact-none">This deck has no cards Wemi could read.</p>;
  const card = cards[Math.min(at, cards.length - 1)];
  const go = (step: number): void => {
    setAt((i) => (i + step + cards.length) % cards.length);
    setShown(false);
  };
  return (
    <section className="artifact-cards">
      <p className="type-small">
        Card {at + 1} of {cards.length}
      </p>
      <p className="artifact-card-front">{card.front}</p>
      {shown && <p className="artifact-card-back">{card.back}</p>}
      <div className="artifact-view-actions">
        <Button size="sm" variant="secondary" onClick={() => setShown((s) => !s)}>
          {shown ? "Hide answer" : "Show answer"}
        </Button>
        <Button size="sm" variant="ghost" onClick={() => go(-1)}>
          Back
        </Button>
        <Button size="sm" variant="ghost" onClick={() => go(1)}>
          Next
        </Button>
      </div>
    </section>
  );
}

function QuizView({ content }: { content: string }) {
  const questions = useMemo(() => readQuiz(content), [content]);
  const [chosen, setChosen] = useState<Record<number, number>>({});
  if (questions.length === 0) return <p className="artifact-none">This quiz has no questions Wemi could read.</p>;
  const answered = Object.keys(chosen).length;
  const right = questions.filter((q, i) => chosen[i] === q.answer).length;
  return (
    <section className="artifact-quiz">
      <ol>
        {questions.map((q, i) => (
          <li key={i}>
            <fieldset disabled={chosen[i] !== undefined}>
              <legend>{q.q}</legend>
              {q.options.map((o, j) => (
                <label key={j} className="artifact-option" data-right={chosen[i] !== undefined && j === q.answer ? "" : undefined} data-wrong={chosen[i] === j && j !== q.answer ? "" : undefined}>
                  <input type="radio" name={`q${i}`} checked={chosen[i] === j} onChange={() => setChosen((c) => ({ ...c, [i]: j }))} /> {o}
                </label>
              ))}
            </fieldset>
            {chosen[i] !== undefined && (
              <p className="type-small">
                {chosen[i] === q.answer ? "Right." : `Not quite: the answer is ${q.options[q.answer]}.`}
                {q.why ? ` ${q.why}` : ""}
              </p>
            )}
          </li>
        ))}
      </ol>
      <p className="type-small">{answered === questions.length ? `${right} of ${questions.length} right` : `${answered} of ${questions.length} answered`}</p>
      {answered > 0 && (
        <Button size="sm" variant="ghost" onClick={() => setChosen({})}>
          Start again
        </Button>
      )}
      <p className="type-small">Your answers stay here. Nothing is sent.</p>
    </section>
  );
}

const dayHeading = (date: string): string =>
  new Date(`${date}T00:00:00`).toLocaleDateString("en-AU", { weekday: "short", day: "numeric", month: "short" });

function PlanView({ content }: { content: string }) {
  const { units } = useApp();
  const blocks = useMemo(() => readPlan(content, (code) => units.some((u) => u.code === code)), [content, units]);
  if (blocks.length === 0) return <p className="artifact-none">This plan has no study blocks Wemi could read.</p>;
  const days = [...new Set(blocks.map((b) => b.date))];
  return (
    <section className="artifact-plan">
      {days.map((d) => (
        <div key={d}>
          <h4 className="type-small-strong">{dayHeading(d)}</h4>
          <ul>
            {blocks
              .filter((b) => b.date === d)
              .map((b, i) => (
                <li key={i}>
                  {b.start} to {b.end} {b.unit && <span className="artifact-kind">{b.unit}</span>} <strong>{b.title}</strong>
                  {b.why && <span className="type-small"> {b.why}</span>}
                </li>
              ))}
          </ul>
        </div>
      ))}
    </section>
  );
}

// A page is shown only in a frame with every sandbox permission withheld.
function PageView({ content, fit, title }: { content: string; fit: boolean; title: string }) {
  const html = useMemo(() => cleanPage(content), [content]);
  const height = fit ? "min(44vh, 420px)" : "min(70vh, 720px)";
  return <iframe className="artifact-page" title={title} sandbox="" srcDoc={html} style={{ height }} />;
}

