// The diagram view: boxes as buttons the keyboard can walk along and across the flow, the focused
// box's arrows brought forward, a roles legend, and a step-through one layer at a time.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { ROLES, ROLE_NAMES, boxLabel, diagramLabel, layoutDiagram, listText, readDiagram, type Diagram, type DiagramLayout } from "./diagram";
import type { VisualProps } from "./ChartView";
import { useContainerWidth } from "./viewHooks";
import "./artifacts.css";

export function DiagramView({ title, version, fit = false }: VisualProps & { fit?: boolean }) {
  const diagram = useMemo(() => readDiagram(version.content), [version.content]);
  const layout = useMemo(() => (diagram ? layoutDiagram(diagram) : null), [diagram]);
  if (!diagram || !layout) return <p className="artifact-none">This diagram has no boxes Wemi could read.</p>;
  return <DiagramPicture diagram={diagram} layout={layout} title={title} fit={fit} />;
}

function DiagramPicture({ diagram, layout, title, fit }: { diagram: Diagram; layout: DiagramLayout; title: string; fit: boolean }) {
  const [ref, containerWidth] = useContainerWidth<HTMLElement>();
  const least = fit ? 0.55 : 0.75;
  const scale = Math.min(1, Math.max(least, (containerWidth || layout.width) / layout.width));
  const [hovered, setHovered] = useState<number | null>(null);
  const [focused, setFocused] = useState<number | null>(null);
  const [selected, setSelected] = useState<number | null>(null);
  const [step, setStep] = useState<number | null>(null);
  const buttons = useRef(new Map<number, SVGGElement>());
  const down = diagram.direction === "down";
  const focus = hovered ?? focused ?? selected;
  const layerOf = (i: number): number => layout.boxes[i].layer;
  const hidden = (i: number): boolean => step !== null && layerOf(i) > step;
  const rolesUsed = ROLES.filter((r) => diagram.nodes.some((n) => n.role === r));

  const successors = (i: number): number[] => layout.routes.filter((r) => r.from === i).map((r) => r.to);
  const predecessors = (i: number): number[] => layout.routes.filter((r) => r.to === i).map((r) => r.from);
  const neighbours = useMemo(() => {
    if (focus === null) return null;
    return new Set([focus, ...layout.routes.filter((r) => r.from === focus || r.to === focus).flatMap((r) => [r.from, r.to])]);
  }, [focus, layout]);

  useEffect(() => {
    if (step === null) return;
    const first = layout.order[step]?.[0];
    const el = first === undefined ? undefined : buttons.current.get(first);
    el?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [step, layout]);

  const moveTo = (i: number | undefined): void => {
    if (i === undefined || hidden(i)) return;
    buttons.current.get(i)?.focus();
  };

  const onKey = (e: KeyboardEvent, i: number): void => {
    const forward = down ? "ArrowDown" : "ArrowRight";
    const back = down ? "ArrowUp" : "ArrowLeft";
    const next = down ? "ArrowRight" : "ArrowDown";
    const previous = down ? "ArrowLeft" : "ArrowUp";
    const row = layout.order[layerOf(i)];
    const at = row.indexOf(i);
    if (e.key === "Enter" || e.key === " ") setSelected((s) => (s === i ? null : i));
    else if (e.key === "Escape") setSelected(null);
    else if (e.key === forward) moveTo(successors(i).find((j) => !hidden(j)));
    else if (e.key === back) moveTo(predecessors(i).find((j) => !hidden(j)));
    else if (e.key === next) moveTo(row[at + 1]);
    else if (e.key === previous) moveTo(row[at - 1]);
    else return;
    e.preventDefault();
  };

  const tint = (i: number): string => {
    const role = diagram.nodes[i].role;
    if (rolesUsed.length > 0) return role ? `var(--diagram-${role})` : "var(--diagram-plain)";
    const shade = layout.layers > 1 ? Math.round((layerOf(i) / (layout.layers - 1)) * 4) : 0;
    return `var(--diagram-layer-${shade})`;
  };

  const routeOpacity = (r: DiagramLayout["routes"][number]): number => {
    if (step !== null && (hidden(r.from) || hidden(r.to))) return 0;
    if (focus !== null) return r.from === focus || r.to === focus ? 1 : 0.2;
    return 1;
  };
  const onFocus = (r: DiagramLayout["routes"][number]): boolean => focus !== null && (r.from === focus || r.to === focus);
  const ordered = [...layout.routes.filter((r) => !onFocus(r)), ...layout.routes.filter(onFocus)];
  const markerId = useMemo(() => `arrow-${Math.random().toString(36).slice(2, 8)}`, []);

  return (
    <figure className="artifact-diagram" ref={ref}>
      {diagram.title !== title && <figcaption className="artifact-caption">{diagram.title}</figcaption>}
      {rolesUsed.length > 0 && (
        <ul className="artifact-legend" aria-label="Roles">
          {rolesUsed.map((r) => (
            <li key={r} className="artifact-legend-item">
              <span className="artifact-swatch" style={{ background: `var(--diagram-${r})` }} aria-hidden="true" />
              {ROLE_NAMES[r]}
            </li>
          ))}
        </ul>
      )}
      <div className="artifact-scroll">
        <svg
          role="img"
          aria-label={diagramLabel(diagram)}
          viewBox={`0 0 ${layout.width} ${layout.height}`}
          width={layout.width * scale}
          height={layout.height * scale}
          className="diagram-svg"
        >
          <defs>
            <marker id={markerId} viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse">
              <path d="M0,0 L10,5 L0,10 z" fill="context-stroke" className="diagram-head" />
            </marker>
          </defs>
          {ordered.map((r) => (
            <g key={`r${r.edge}`} className="diagram-route" data-focus={onFocus(r) ? "" : undefined} opacity={routeOpacity(r)}>
              <title>{r.title}</title>
              <polyline points={r.points.map((p) => p.join(",")).join(" ")} fill="none" markerEnd={`url(#${markerId})`} />
              {r.label && (
                <text x={r.label.x} y={r.label.y + (down ? 10 : 0)} textAnchor={r.label.anchor} className="diagram-edge-label">
                  {r.label.text}
                </text>
              )}
            </g>
          ))}
          {layout.boxes.map((b) => {
            const gone = hidden(b.index);
            const dim = gone ? 0.1 : neighbours && !neighbours.has(b.index) ? 0.36 : 1;
            return (
              <g
                key={b.id}
                ref={(el) => {
                  if (el) buttons.current.set(b.index, el);
                  else buttons.current.delete(b.index);
                }}
                role="button"
                tabIndex={gone ? -1 : 0}
                aria-hidden={gone || undefined}
                aria-pressed={selected === b.index}
                aria-label={boxLabel(diagram, b.index)}
                className="diagram-box"
                data-layer={b.layer}
                opacity={dim}
                transform={`translate(${b.x},${b.y})`}
                onPointerEnter={() => !gone && setHovered(b.index)}
                onPointerLeave={() => setHovered(null)}
                onFocus={() => setFocused(b.index)}
                onBlur={() => setFocused(null)}
                onClick={() => !gone && setSelected((s) => (s === b.index ? null : b.index))}
                onKeyDown={(e) => onKey(e, b.index)}
              >
                <title>{b.title}</title>
                <rect width={b.width} height={b.height} rx={10} fill={tint(b.index)} className="diagram-box-rect" />
                {b.labelLines.map((line, i) => (
                  <text key={`l${i}`} x={b.width / 2} y={b.labelY[i]} textAnchor="middle" className="diagram-box-label">
                    {line}
                  </text>
                ))}
                {b.noteLines.map((line, i) => (
                  <text key={`n${i}`} x={b.width / 2} y={b.noteY[i]} textAnchor="middle" className="diagram-box-note">
                    {line}
                  </text>
                ))}
              </g>
            );
          })}
        </svg>
      </div>
      {layout.layers >= 2 && (
        <div className="diagram-steps">
          {step === null ? (
            <button type="button" className="artifact-small-button" onClick={() => setStep(0)}>
              Step through
            </button>
          ) : (
            <>
              <button type="button" className="artifact-small-button" disabled={step === 0} onClick={() => setStep(step - 1)}>
                Back
              </button>
              <span aria-live="polite">
                {step + 1} of {layout.layers}
              </span>
              <button type="button" className="artifact-small-button" disabled={step === layout.layers - 1} onClick={() => setStep(step + 1)}>
                Next
              </button>
              <button type="button" className="artifact-small-button" onClick={() => setStep(null)}>
                Show all
              </button>
            </>
          )}
        </div>
      )}
      <div className="diagram-reading" aria-live="polite">
        {step !== null ? (
          layout.order[step].map((i) => (
            <p key={i}>{diagram.nodes[i].note ? `${diagram.nodes[i].label}: ${diagram.nodes[i].note}` : diagram.nodes[i].label}</p>
          ))
        ) : selected !== null ? (
          <SelectedReading diagram={diagram} index={selected} />
        ) : (
          <p>Select a box to follow what leads into it and out of it.</p>
        )}
      </div>
    </figure>
  );
}

function SelectedReading({ diagram, index }: { diagram: Diagram; index: number }) {
  const node = diagram.nodes[index];
  const label = (id: string): string => diagram.nodes.find((n) => n.id === id)?.label ?? id;
  const follows = diagram.edges.filter((e) => e.to === node.id).map((e) => label(e.from));
  const leads = diagram.edges.filter((e) => e.from === node.id).map((e) => label(e.to));
  return (
    <>
      <p>
        <strong>{node.label}</strong>
        {node.note ? ` ${node.note}` : ""}
      </p>
      {follows.length > 0 && <p>Follows {listText(follows)}.</p>}
      {leads.length > 0 && <p>Leads to {listText(leads)}.</p>}
    </>
  );
}
