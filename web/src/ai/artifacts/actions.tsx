// What an artifact can become outside the chat: flash cards filed in Revise, study blocks on the
// calendar, and a saved note opened in Brain. The cards go through the study layer's filing, which
// it lends here; blocks go into the courses' study-block store.

import { useMemo, useState } from "react";
import { Link, useNavigate } from "react-router";
import { Button, BusyButton, pieceSlot, platformWording, routes, useApp } from "../../frame";
import { putBlock, type StudyBlock } from "../../courses";
import { useIncognito } from "../chats";
import type { Card, PlanBlock } from "./model";

export interface ArtifactPieces {
  // Files cards as a new Revise set for the unit, marked as made by AI; answers how many went in.
  fileCards?: (where: { unit: string; source: string }, cards: readonly Card[]) => Promise<{ added: number }>;
}

const pieces = pieceSlot<ArtifactPieces>([]);
export const installArtifactPieces = pieces.install;
export const ArtifactPiecesProvider = pieces.Provider;

// What was done with each artifact version while the interface runs, by chat, artifact and version.
const savedNotes = new Map<string, string>();
const addedCards = new Set<string>();
const addedPlans = new Set<string>();
export const versionKey = (chat: string, artifact: string, version: number) => `${chat}|${artifact}|${version}`;
export const rememberSaved = (key: string, path: string) => savedNotes.set(key, path);
export const savedNote = (key: string) => savedNotes.get(key) ?? null;

const INCOGNITO_TITLE = "Incognito is on, so nothing is written to your notes.";
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
export const addCardsLabel = (n: number) => `Add ${plural(n, "card", "cards")} to Revise`;
export const cardsAddedToast = (n: number) => `${plural(n, "card", "cards")} added to Revise. They wait there for your yes.`;
export const blocksAddedToast = (n: number) => `${plural(n, "study block", "study blocks")} added to your calendar`;
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The study blocks a plan puts on the calendar: each under its own unit or, naming none, the chosen
// one; a block with neither is left out.
export function calendarBlocks(blocks: readonly PlanBlock[], chosen: string | null, artifact: { id: string; title: string }): { unit: string; block: StudyBlock }[] {
  const out: { unit: string; block: StudyBlock }[] = [];
  for (const b of blocks) {
    const unit = b.unit ?? chosen;
    if (!unit) continue;
    out.push({
      unit,
      block: {
        id: `${unit}-wemi-${artifact.id}-${b.date}-${b.start.replace(":", "")}`,
        date: b.date,
        start: b.start,
        end: b.end,
        title: b.title,
        why: b.why || `From Wemi: ${artifact.title}`,
        week: null,
        kind: "review",
        source: "own",
      },
    });
  }
  return out;
}

function UnitChoice({ label, value, onChange }: { label: string; value: string; onChange: (code: string) => void }) {
  const { units } = useApp();
  return (
    <label className="artifact-unit">
      <span className="type-small">{label}</span>
      <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">Choose a unit</option>
        {units.map((u) => (
          <option key={u.code} value={u.code}>
            {u.name && u.name !== u.code ? `${u.name} (${u.code})` : u.code}
          </option>
        ))}
      </select>
    </label>
  );
}

// "Keep for Revise": a tick per card, the unit, and the button that files the ticked ones.
export function CardsToRevise({ cards, title, unit, doneKey }: { cards: readonly Card[]; title: string; unit: string | null; doneKey: string }) {
  const { fileCards } = pieces.use();
  const app = useApp();
  const incognito = useIncognito();
  const [kept, setKept] = useState<boolean[]>(() => cards.map(() => true));
  const [chosen, setChosen] = useState(unit ?? "");
  const [adding, setAdding] = useState(false);
  const [added, setAdded] = useState(() => addedCards.has(doneKey));
  if (!fileCards) return null;
  const ticked = cards.filter((_, i) => kept[i] !== false);
  const add = async () => {
    setAdding(true);
    try {
      const { added: n } = await fileCards({ unit: chosen, source: `Wemi: ${title}` }, ticked);
      addedCards.add(doneKey);
      setAdded(true);
      app.toast(cardsAddedToast(n));
    } catch (error) {
      app.toast(messageOf(error));
    } finally {
      setAdding(false);
    }
  };
  return (
    <section className="artifact-keep" aria-label="Keep for Revise">
      <h4 className="type-small-strong">Keep for Revise</h4>
      <ul>
        {cards.map((c, i) => (
          <li key={i}>
            <label>
              <input type="checkbox" checked={kept[i] !== false} disabled={added} onChange={(e) => setKept((k) => cards.map((_, j) => (j === i ? e.target.checked : k[j] !== false)))} /> {c.front}
            </label>
          </li>
        ))}
      </ul>
      <UnitChoice label="Unit to file the cards under" value={chosen} onChange={setChosen} />
      <div className="artifact-view-actions">
        <BusyButton
          size="sm"
          busy={adding}
          busyLabel="Adding"
          disabled={added || chosen === "" || ticked.length === 0 || incognito}
          title={incognito ? INCOGNITO_TITLE : undefined}
          onClick={() => void add()}
        >
          {added ? "Added to Revise" : addCardsLabel(ticked.length)}
        </BusyButton>
        {added && <Link to={routes.revise(chosen || unit || undefined)}>Open Revise</Link>}
      </div>
      <p className="type-small">Cards go to Revise as a set marked as made by AI, and wait there until you approve them.</p>
    </section>
  );
}

// "Add to calendar": every block under its unit, or the unit chosen for those that name none.
export function PlanToCalendar({ blocks, artifact, unit, doneKey }: { blocks: readonly PlanBlock[]; artifact: { id: string; title: string }; unit: string | null; doneKey: string }) {
  const app = useApp();
  const [chosen, setChosen] = useState(unit ?? "");
  const [added, setAdded] = useState(() => addedPlans.has(doneKey));
  const unnamed = blocks.some((b) => b.unit === null);
  const entries = useMemo(() => calendarBlocks(blocks, chosen || null, artifact), [blocks, chosen, artifact]);
  const add = () => {
    try {
      for (const e of entries) putBlock(e.unit, e.block);
      addedPlans.add(doneKey);
      setAdded(true);
      app.toast(blocksAddedToast(entries.length));
    } catch (error) {
      app.toast(messageOf(error));
    }
  };
  return (
    <section className="artifact-keep" aria-label="Add to calendar">
      {unnamed && <UnitChoice label="Unit for blocks that name none" value={chosen} onChange={setChosen} />}
      <div className="artifact-view-actions">
        <Button size="sm" disabled={added || entries.length === 0} onClick={add}>
          {added ? "Added to calendar" : "Add to calendar"}
        </Button>
        {added && <Link to={routes.calendar()}>Open Calendar</Link>}
      </div>
      <p className="type-small">{platformWording("Blocks are kept on this Mac, the way Calendar's study blocks are, and you can remove each one there.")}</p>
    </section>
  );
}

// Opens the note a version was saved as; until it is saved there is nothing to open.
export function OpenInBrain({ path }: { path: string | null }) {
  const navigate = useNavigate();
  return (
    <Button variant="secondary" size="sm" disabled={path === null} title={path === null ? "Save it first" : undefined} onClick={() => path && navigate(routes.brain(path))}>
      Open in Brain
    </Button>
  );
}
