// What Wemi put on screen during a voice call: the newest artifact version an answer made since the
// call began, drawn to fit inside the call view, with Open and Save beside it.
import { useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { BusyButton, Button, routes, useApp } from "../../frame";
import { useIncognito } from "../chats";
import { KindView, kindLabel, saveTarget, useSaveVersion, type ArtifactRecord, type SaveTarget } from "../artifacts";
import type { ChatMessage } from "./state";
import { useAssistant } from "./state";

export const INCOGNITO_NOT_WRITTEN = "Incognito is on, so nothing is written to your notes.";

const versionId = (id: string, n: number) => `${id}:${n}`;

// Every artifact version the chat holds now, as "<id>:<n>".
export function versionsPresent(artifacts: readonly ArtifactRecord[]): Set<string> {
  return new Set(artifacts.flatMap((a) => a.versions.map((v) => versionId(a.id, v.n))));
}

export interface CallVisualPick {
  artifact: ArtifactRecord;
  version: number;
}

// Looking from the newest answer back (and within an answer from what it made last), the first
// artifact version that was not there when the call began and that the chat still holds.
export function callVisual(chat: readonly ChatMessage[], artifacts: readonly ArtifactRecord[], before: ReadonlySet<string>): CallVisualPick | null {
  for (let i = chat.length - 1; i >= 0; i--) {
    const m = chat[i]!;
    if (m.role !== "ai") continue;
    const refs = m.artifacts ?? [];
    for (let j = refs.length - 1; j >= 0; j--) {
      const r = refs[j]!;
      if (before.has(versionId(r.id, r.version))) continue;
      const artifact = artifacts.find((a) => a.id === r.id);
      if (artifact?.versions.some((v) => v.n === r.version)) return { artifact, version: r.version };
    }
  }
  return null;
}

// The call's visual while `on`. The versions present when the call starts are noted, and again for
// a chat opened during the call, whose earlier work was not made in it.
export function useCallVisual(on: boolean): CallVisualPick | null {
  const a = useAssistant();
  const noted = useRef<{ chat: string; before: Set<string> } | null>(null);
  if (!on) {
    noted.current = null;
    return null;
  }
  if (!noted.current) noted.current = { chat: a.conversationId, before: versionsPresent(a.artifacts) };
  else if (noted.current.chat !== a.conversationId) {
    for (const k of versionsPresent(a.artifacts)) noted.current.before.add(k);
    noted.current.chat = a.conversationId;
  }
  return callVisual(a.chat, a.artifacts, noted.current.before);
}

// Where a version of the open chat is saved: the project's folder in a project, else the notes of
// the unit the chat is about, else Notes.
export function useSaveTarget(): SaveTarget {
  const a = useAssistant();
  const { units } = useApp();
  const code = a.project ? a.project.unit : a.scope.kind === "unit" ? a.scope.unit : null;
  const unit = code ? units.find((u) => u.code === code) : undefined;
  return saveTarget(a.project ? { name: a.project.name, folder: a.project.folder } : null, unit ? { code: unit.code, name: unit.name } : null);
}

// The visual in the call view. "Open" shows it in the page's side pane (from the panel, on the page).
export function CallVisual({ pick, variant }: { pick: CallVisualPick; variant: "panel" | "page" }) {
  const a = useAssistant();
  const target = useSaveTarget();
  const incognito = useIncognito();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const { artifact, version } = pick;
  const shown = artifact.versions.find((v) => v.n === version)!;
  const { saving, savedPath, save } = useSaveVersion(artifact, version, target, a.conversationId);
  const saved = savedPath !== null;
  const open = () => {
    a.setOpenArtifact(artifact.id, version);
    if (!pathname.startsWith("/wemi")) void navigate(routes.wemi());
  };
  const label = `On screen: ${artifact.title}`;
  return (
    <figure className="wemi-call-visual" aria-label={label}>
      <figcaption>
        <p className="type-small-strong">{label}</p>
        <p className="type-small wemi-call-visual-kind">
          {artifact.title} · {kindLabel(artifact.kind)}
          {artifact.versions.length > 1 ? ` · version ${version}` : ""}
        </p>
      </figcaption>
      <div className="wemi-call-visual-body">
        <KindView kind={artifact.kind} title={artifact.title} content={shown.content} language={artifact.language} fit />
      </div>
      <div className="wemi-call-visual-actions">
        <Button variant="secondary" size="sm" onClick={open}>
          {variant === "panel" ? "Open in Wemi" : "Open"}
        </Button>
        <BusyButton size="sm" busy={saving} busyLabel="Saving" disabled={incognito || saved} title={incognito ? INCOGNITO_NOT_WRITTEN : undefined} onClick={() => void save()}>
          {saved ? "Saved" : target.label}
        </BusyButton>
      </div>
      {incognito && <p className="type-small wemi-call-visual-note">{INCOGNITO_NOT_WRITTEN}</p>}
    </figure>
  );
}
