import { useId } from "react";
import { platformWording } from "../platform";
import { DIAGRAM_DESCRIPTION, type Destination } from "./content";

// How data moves: this computer with Tuvora and the notes folder on the left, the seven
// destinations on the right, each reached by a curved arrow from Tuvora.

const WIDTH = 600;
const HEIGHT = 496;
const BOX_W = 222;
const BOX_H = 56;
const BOX_X = WIDTH - BOX_W - 2;
const FIRST_Y = 16;
const STEP_Y = 68;

const HOME = { x: 10, y: 120, w: 220, h: 256 };
const APP = { x: 30, y: 160, w: 180, h: 64 };
const NOTES = { x: 30, y: 292, w: 180, h: 64 };

export function DataDiagram({ destinations }: { destinations: readonly Destination[] }) {
  const id = useId();
  const fromX = APP.x + APP.w;
  const fromY = APP.y + APP.h / 2;
  return (
    <svg
      className="privacy-diagram"
      viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
      role="img"
      aria-labelledby={`${id}-title`}
      aria-describedby={`${id}-desc`}
    >
      <title id={`${id}-title`}>How your data moves</title>
      <desc id={`${id}-desc`}>{platformWording(DIAGRAM_DESCRIPTION)}</desc>
      <defs>
        <marker id={`${id}-head`} viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse">
          <path d="M0,0 L10,5 L0,10 z" className="privacy-diagram-head" />
        </marker>
      </defs>
      <rect className="privacy-diagram-home" x={HOME.x} y={HOME.y} width={HOME.w} height={HOME.h} rx="14" />
      <text className="privacy-diagram-caps" x={HOME.x + 14} y={HOME.y + 22}>
        {platformWording("This Mac").toUpperCase()}
      </text>
      <Box {...APP} name="Tuvora" label="Signed in to your account" strong />
      <Box {...NOTES} name="Your notes folder" label="Markdown files on disk" />
      <line
        className="privacy-diagram-arrow"
        x1={APP.x + APP.w / 2}
        y1={APP.y + APP.h + 4}
        x2={NOTES.x + NOTES.w / 2}
        y2={NOTES.y - 4}
        markerStart={`url(#${id}-head)`}
        markerEnd={`url(#${id}-head)`}
      />
      {destinations.map((d, i) => {
        const y = FIRST_Y + i * STEP_Y;
        const toY = y + BOX_H / 2;
        const bend = (BOX_X - fromX) / 2;
        return (
          <g key={d.name}>
            <path
              className="privacy-diagram-arrow"
              d={`M${fromX + 2},${fromY} C${fromX + bend},${fromY} ${BOX_X - bend},${toY} ${BOX_X - 3},${toY}`}
              markerEnd={`url(#${id}-head)`}
            />
            <Box x={BOX_X} y={y} w={BOX_W} h={BOX_H} name={d.name} label={d.label} />
          </g>
        );
      })}
    </svg>
  );
}

function Box({ x, y, w, h, name, label, strong }: { x: number; y: number; w: number; h: number; name: string; label: string; strong?: boolean }) {
  return (
    <g>
      <rect className="privacy-diagram-box" data-strong={strong ? "" : undefined} x={x} y={y} width={w} height={h} rx="10" />
      <text className="privacy-diagram-name" x={x + 12} y={y + h / 2 - 3}>
        {name}
      </text>
      <text className="privacy-diagram-label" x={x + 12} y={y + h / 2 + 14}>
        {label}
      </text>
    </g>
  );
}
