import { CloudCheck, CloudOff, RefreshCw } from "lucide-react";
import { useMemo, type MouseEvent } from "react";
import { useHref, useNavigate } from "react-router";
import { useApp } from "../data";
import { routes } from "../routes";
import { Tooltip } from "../ui";
import { connectionIndicator, type ConnectionSource } from "./connection";
import { useConnectionSources, useFramePieces } from "./framePieces";
import { useNow } from "./useNow";

// The status side of the header: the term label and the connection indicator.

const TICK_MS = 60_000;
const NO_SOURCES: ConnectionSource[] = [];

export function TermLabel() {
  const { termPhase } = useFramePieces();
  const now = useNow(TICK_MS);
  const phase = useMemo(() => (termPhase ? termPhase(now) : null), [termPhase, now]);
  if (!phase || phase.label === "") return null;
  const full = phase.detail ? `${phase.label} · ${phase.detail}` : phase.label;
  return (
    <Tooltip content={full}>
      <span className="frame-term type-small" tabIndex={0}>
        {phase.label}
        {phase.detail && <span className="frame-term-detail">{` · ${phase.detail}`}</span>}
      </span>
    </Tooltip>
  );
}

export function ConnectionIndicator() {
  const app = useApp();
  const sources = useConnectionSources(app) ?? NO_SOURCES;
  const now = useNow(TICK_MS);
  const indicator = connectionIndicator(sources, app.live, now);
  const path = routes.settings("connections");
  const href = useHref(path);
  const navigate = useNavigate();
  const follow = (e: MouseEvent) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    e.preventDefault();
    navigate(path);
  };
  const Icon = indicator.kind === "syncing" ? RefreshCw : indicator.kind === "synced" ? CloudCheck : CloudOff;
  return (
    <Tooltip content={indicator.tooltip}>
      <a href={href} className="frame-connection" data-kind={indicator.kind} onClick={follow}>
        {indicator.kind === "attention" ? (
          <span className="frame-connection-dot" aria-hidden="true" />
        ) : (
          <Icon size={16} aria-hidden="true" className="frame-connection-icon" />
        )}
        <span className="frame-connection-text">{indicator.text}</span>
      </a>
    </Tooltip>
  );
}
