// Flash cards from Anki or Quizlet, inside the import dialog: choose a deck package or a text
// export, or paste cards; pick the unit; add them to Revise as sets of up to 500.
import { useMemo, useState } from "react";
import { Link } from "react-router";
import { dialog, fs } from "../shell";
import { Button, routes, useApp } from "../frame";
import { CardImportError, MAX_PACKAGE_BYTES, readAnkiPackage, type AnkiPackage, type Card } from "./anki";
import { counted, number } from "./texts";
import { dropRepeats, fileCardSets, MAX_TEXT_BYTES, readPastedCards, splitSets, type RowsMode, type Separator } from "./cards";

const TEXT_ENDINGS = [".txt", ".tsv", ".csv", ".text"];

const preview = (text: string) => {
  const plain = text.replace(/\*\*|__|\*|_/g, "").replace(/\s+/g, " ").trim();
  return plain.length > 90 ? `${plain.slice(0, 90)}…` : plain;
};

export function CardsImport({ presetUnit, onBack }: { presetUnit?: string | null; onBack: () => void }) {
  const { units, toast } = useApp();
  const codes = units.map((u) => u.code);
  const [unit, setUnit] = useState(() => (presetUnit && codes.includes(presetUnit) ? presetUnit : codes.length === 1 ? codes[0]! : ""));
  const [pkg, setPkg] = useState<AnkiPackage | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [pasted, setPasted] = useState("");
  const [setName, setSetName] = useState("Imported cards");
  const [separator, setSeparator] = useState<Separator | "auto">("auto");
  const [rows, setRows] = useState<RowsMode | "auto">("auto");
  const [busy, setBusy] = useState<"reading" | "adding" | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [added, setAdded] = useState<{ cards: number; unit: string; sets: number } | null>(null);

  const paste = useMemo(() => (pasted.trim() ? readPastedCards(pasted, { separator, rows }) : null), [pasted, separator, rows]);
  // The sets to add, and the repeats left out of them.
  const { sets, repeats } = useMemo(() => {
    const sources = pkg ? pkg.decks.filter((d) => ticked.has(d.name)) : paste ? [{ name: setName.trim() || "Imported cards", cards: paste.cards }] : [];
    let dropped = 0;
    const out = sources.flatMap((d) => {
      const kept = dropRepeats(d.cards);
      dropped += kept.dropped;
      return splitSets(d.name, kept.cards);
    });
    return { sets: out, repeats: dropped };
  }, [pkg, ticked, paste, setName]);
  const cards: Card[] = sets.flatMap((s) => s.cards);

  const chooseFile = async () => {
    setProblem(null);
    const path = await dialog.open({ title: "Choose an Anki deck or a card export", filters: [{ name: "Cards", extensions: ["apkg", "txt", "tsv", "csv", "text"] }] });
    if (typeof path !== "string" || !path) return;
    const lower = path.toLowerCase();
    const name = path.split("/").pop() ?? path;
    setBusy("reading");
    try {
      const info = await fs.stat(path);
      if (lower.endsWith(".apkg")) {
        if (info.size > MAX_PACKAGE_BYTES) throw new CardImportError("That deck is too big to read in one go.");
        const read = await readAnkiPackage(await fs.readFile(path));
        if (read.total === 0) throw new CardImportError("There were no cards in that deck.");
        setPkg(read);
        setTicked(new Set(read.decks.map((d) => d.name)));
      } else if (TEXT_ENDINGS.some((e) => lower.endsWith(e))) {
        if (info.size > MAX_TEXT_BYTES) throw new CardImportError("That file is too big to be a set of cards.");
        setPkg(null);
        setPasted(await fs.readTextFile(path));
        setSetName(name.replace(/\.[^.]*$/, ""));
      } else throw new CardImportError("Choose an Anki .apkg file, or a .txt or .csv export.");
    } catch (e) {
      setProblem(e instanceof CardImportError ? e.message : "That deck could not be read.");
    } finally {
      setBusy(null);
    }
  };

  const add = async () => {
    setProblem(null);
    setBusy("adding");
    try {
      const done = await fileCardSets(unit, sets);
      setAdded({ cards: done.added, unit, sets: done.paths.length });
      toast(`${counted(done.added, "card", "cards")} added to ${unit}`);
    } catch (e) {
      setProblem(e instanceof Error && e.message ? e.message : "Those cards could not be added.");
    } finally {
      setBusy(null);
    }
  };

  if (added)
    return (
      <div className="imports imports-cards" role="status">
        <p className="type-body-strong">{`Added ${counted(added.cards, "card", "cards")} to ${added.unit} in ${counted(added.sets, "set", "sets")}. They are in Revise, due today.`}</p>
        <div className="imports-footer">
          <Link to={routes.revise?.() ?? "/revise"}>Open Revise</Link>
          <Button size="sm" variant="ghost" onClick={onBack}>
            Back to notes
          </Button>
        </div>
      </div>
    );

  const countLine = [
    cards.length ? `${counted(cards.length, "card", "cards")}${sets.length > 1 ? ` in ${number(sets.length)} sets` : ""}` : "No cards yet",
    ...(paste && !pkg && paste.skipped ? [`${counted(paste.skipped, "row", "rows")} skipped because they had no answer`] : []),
    ...(repeats ? [`${counted(repeats, "repeat", "repeats")} left out`] : []),
  ].join(", ");

  return (
    <div className="imports imports-cards">
      <p className="type-small">
        Cards from Anki or Quizlet go into Revise for one unit. They are yours from the start, so nothing waits for approval. Anki's own review schedule is not
        brought across: every card starts new.
      </p>
      <label className="type-small imports-select">
        Unit
        <select className="input" value={unit} onChange={(e) => setUnit(e.target.value)} disabled={busy !== null}>
          <option value="">Choose a unit</option>
          {codes.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      </label>
      <div className="imports-drop">
        <div className="imports-drop-actions">
          <Button size="sm" variant="outline" onClick={() => void chooseFile()} disabled={busy !== null}>
            {pkg ? "Choose another" : "Choose a file"}
          </Button>
          <span className="type-small">{busy === "reading" ? "Reading the deck" : "An Anki .apkg, or a .txt or .csv export"}</span>
        </div>
        {pkg && (
          <ul className="imports-files">
            {pkg.decks.map((d) => (
              <li key={d.name}>
                <label className="type-small">
                  <input
                    type="checkbox"
                    checked={ticked.has(d.name)}
                    onChange={(e) =>
                      setTicked((old) => {
                        const next = new Set(old);
                        if (e.target.checked) next.add(d.name);
                        else next.delete(d.name);
                        return next;
                      })
                    }
                  />{" "}
                  {`${d.name} (${counted(d.cards.length, "card", "cards")})`}
                </label>
              </li>
            ))}
          </ul>
        )}
        {pkg && pkg.withPictures + pkg.withSounds > 0 && (
          <p className="type-caption">{`${counted(pkg.withPictures + pkg.withSounds, "card had", "cards had")} a picture or a sound that was left out.`}</p>
        )}
        {pkg && pkg.empty > 0 && <p className="type-caption">{`${counted(pkg.empty, "card was", "cards were")} empty on one side and skipped.`}</p>}
      </div>
      {!pkg && (
        <>
          <label className="type-small-strong" htmlFor="imports-paste">
            Or paste cards
          </label>
          <textarea
            id="imports-paste"
            className="input imports-paste"
            rows={6}
            value={pasted}
            placeholder="Paste a Quizlet export, Anki's Notes in Plain Text, or two columns from a spreadsheet: the term, then the answer."
            onChange={(e) => setPasted(e.target.value)}
          />
          <details>
            <summary className="type-small">If the cards split in the wrong place</summary>
            <label className="type-small imports-select">
              Between term and answer
              <select className="input" value={separator} onChange={(e) => setSeparator(e.target.value as Separator | "auto")}>
                <option value="auto">Work it out</option>
                <option value="tab">A tab</option>
                <option value="comma">A comma</option>
                <option value="semicolon">A semicolon</option>
                <option value="pipe">A bar</option>
              </select>
            </label>
            <label className="type-small imports-select">
              Between cards
              <select className="input" value={rows} onChange={(e) => setRows(e.target.value as RowsMode | "auto")}>
                <option value="auto">Work it out</option>
                <option value="lines">A new line</option>
                <option value="semicolon">A semicolon</option>
              </select>
            </label>
          </details>
          <label className="type-small imports-select">
            Name of the set
            <input className="input" value={setName} onChange={(e) => setSetName(e.target.value)} />
          </label>
        </>
      )}
      <p className="type-small imports-counts">{countLine}</p>
      {cards.length > 0 && (
        <ul className="imports-card-preview type-small">
          {cards.slice(0, 4).map((c, i) => (
            <li key={i}>
              <span className="type-small-strong">{preview(c.front)}</span> {preview(c.back)}
            </li>
          ))}
        </ul>
      )}
      {problem && <p className="type-small imports-problem">{problem}</p>}
      <div className="imports-footer">
        <Button size="sm" variant="ghost" onClick={onBack} disabled={busy === "adding"}>
          Back to notes
        </Button>
        <Button size="sm" onClick={() => void add()} disabled={!unit || cards.length === 0 || busy !== null}>
          {unit ? `Add ${counted(cards.length, "card", "cards")} to ${unit}` : `Add ${counted(cards.length, "card", "cards")}`}
        </Button>
      </div>
    </div>
  );
}
