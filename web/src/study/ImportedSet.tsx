// A study set from files just imported into the notes folder: their texts are the material, the
// assistant drafts the cards, and the student keeps or drops each one before it is filed.
import { useEffect, useState } from "react";
import { blockMessages, readAiRoute, useAiBlockReason, type AiRoute } from "../ai";
import { Button, Card, isDesktopShell } from "../frame";
import { DraftCard, useSteps } from "./Maker";
import { fileDraft, makeStudySet, type Draft, type Material } from "./maker";
import "./revise.css";

export interface ImportedFile {
  name: string;
  text: string;
  unit: string | null;
}

export const IMPORTED_MATERIAL_FILES = 12;
export const NO_KEY_LINE = "Add your Claude API key in Settings to use this.";

// What the offer works from: the files with text (at most 12), the one unit they all share (or
// none), and the set's title.
export function importedMaterial(files: readonly ImportedFile[]): { material: Material[]; unit: string | null; title: string } {
  const withText = files.filter((f) => f.text.trim() !== "").slice(0, IMPORTED_MATERIAL_FILES);
  const units = new Set(withText.map((f) => f.unit));
  const unit = units.size === 1 ? ([...units][0] ?? null) : null;
  return { material: withText.map((f) => ({ name: f.name, text: f.text })), unit, title: unit ? `${unit} imported notes` : "Imported notes" };
}

export const importedLine = (files: number, unit: string | null) =>
  `${files} ${files === 1 ? "file" : "files"}, cards for you to approve into ${unit ? `${unit}/Revise` : "Revise"}`;

export function ImportedStudySet({ files }: { files: readonly ImportedFile[] }) {
  const { material, unit, title } = importedMaterial(files);
  const blocked = useAiBlockReason({ unit });
  const [route, setRoute] = useState<AiRoute | null>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const { busy, error, run } = useSteps<"generating" | "adding">();
  const [filed, setFiled] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    readAiRoute().then(
      (r) => live && setRoute(r),
      () => live && setRoute(null),
    );
    return () => {
      live = false;
    };
  }, []);

  if (material.length === 0 || blocked === "no-ai-mode") return null;
  if (filed) return <p className="type-small">{`Filed at ${filed}`}</p>;

  const generate = () =>
    run("generating", async () => {
      const made = await makeStudySet({ unit, title, material, cards: 12, questions: 0 });
      if (made) setDraft(made);
    });
  const add = async () => {
    if (!draft) return;
    await run("adding", async () => {
      const { path } = await fileDraft(draft);
      setDraft(null);
      setFiled(path);
    });
  };

  if (draft) return <DraftCard draft={draft} busy={busy === "adding"} error={error} onChange={setDraft} onAdd={() => void add()} onDiscard={() => setDraft(null)} />;

  const noRoute = route !== null && route.kind === "none";
  const usable = isDesktopShell() && blocked === null && route !== null && !noRoute;
  const line = blocked ? blockMessages[blocked] : noRoute ? NO_KEY_LINE : importedLine(material.length, unit);
  return (
    <Card title={title} className="revise-maker">
      <p className="type-small">{line}</p>
      {error && <p className="type-small revise-error">{error}</p>}
      <div className="revise-drawer-actions">
        <Button variant="primary" disabled={!usable || busy !== null} onClick={() => void generate()}>
          {busy === "generating" ? "Generating" : "Make a study set from these"}
        </Button>
      </div>
    </Card>
  );
}
