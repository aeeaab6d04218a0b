// The artifacts an answer made, one chip each: pressing opens that artifact and version beside the
// chat (from the panel, on the assistant page).
import { useLocation, useNavigate } from "react-router";
import { routes } from "../../frame";
import { kindLabel } from "../artifacts";
import { useAssistant } from "./state";

export function ArtifactChips({ refs }: { refs: readonly { id: string; version: number }[] }) {
  const a = useAssistant();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const onPage = pathname.startsWith("/wemi");
  return (
    <ul className="wemi-artifact-chips" data-panel-opener="artifacts">
      {refs.map((r) => {
        const artifact = a.artifacts.find((x) => x.id === r.id);
        if (!artifact) return null;
        const open = () => {
          a.setOpenArtifact(r.id, r.version);
          if (!onPage) void navigate(routes.wemi());
        };
        return (
          <li key={r.id} className="wemi-artifact-chip">
            <span className="wemi-artifact-chip-title">{artifact.title}</span>
            <span className="type-small">
              {kindLabel(artifact.kind)}
              {r.version > 1 ? ` · version ${r.version}` : ""}
            </span>
            <button type="button" className="wemi-artifact-open" aria-pressed={onPage && a.openArtifact === r.id} onClick={open}>
              {onPage ? "Open" : "Open in Wemi"}
            </button>
          </li>
        );
      })}
    </ul>
  );
}
