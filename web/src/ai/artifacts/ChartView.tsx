// The chart view: a keyboard-readable SVG drawn from the chart's geometry, a legend that toggles
// series, a tooltip for the selected position and "The numbers" as a table.

import { useEffect, useMemo, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useMotionAllowed } from "../../frame";
import { CHART_HEIGHT, chartLabel, chartTable, layoutChart, readChart, type Chart, type ChartLayout } from "./chart";
import { HeadedTable } from "./HeadedTable";
import { useAnimatedOnce, useContainerWidth } from "./viewHooks";
import "./artifacts.css";

export interface ArtifactVersionLike {
  content: string;
}

export interface VisualProps {
  // The artifact's own title: a picture's title is shown as a caption only when it differs.
  title: string;
  version: ArtifactVersionLike;
}

export const seriesColour = (i: number): string => `var(--chart-${(i % 4) + 1})`;

export function ChartView({ title, version }: VisualProps) {
  const chart = useMemo(() => readChart(version.content), [version.content]);
  if (!chart) return <p className="artifact-none">This chart has no data Wemi could read.</p>;
  return <ChartPicture chart={chart} title={title} content={version.content} />;
}

type Selection = number | null;

function ChartPicture({ chart, title, content }: { chart: Chart; title: string; content: string }) {
  const [ref, containerWidth] = useContainerWidth<HTMLElement>();
  const width = Math.max(300, Math.min(containerWidth || 520, 760));
  const [visible, setVisible] = useState<boolean[]>(() => chart.series.map(() => true));
  useEffect(() => setVisible(chart.series.map(() => true)), [chart]);
  const layout = useMemo(() => layoutChart(chart, width, CHART_HEIGHT, visible), [chart, width, visible]);
  const motion = useMotionAllowed();
  const animate = useAnimatedOnce(content, motion);
  const [selected, setSelected] = useState<Selection>(null);
  const [said, setSaid] = useState("");
  const scatter = chart.type === "scatter";
  const positions = scatter ? layout.dots.length : layout.guides.length;
  useEffect(() => setSelected(null), [layout]);

  const select = (next: Selection, announce: boolean): void => {
    setSelected(next);
    if (announce && next !== null) setSaid(scatter ? layout.dots[next].title : guideSaying(layout, next));
  };

  const onKey = (e: KeyboardEvent): void => {
    if (positions === 0) return;
    let next: Selection | undefined;
    if (e.key === "ArrowRight" || e.key === "ArrowDown") next = selected === null ? 0 : Math.min(positions - 1, selected + 1);
    else if (e.key === "ArrowLeft" || e.key === "ArrowUp") next = selected === null ? positions - 1 : Math.max(0, selected - 1);
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = positions - 1;
    else if (e.key === "Escape") next = null;
    if (next === undefined) return;
    e.preventDefault();
    select(next, true);
  };

  const onMove = (e: PointerEvent<SVGSVGElement>): void => {
    const box = e.currentTarget.getBoundingClientRect();
    const scale = box.width > 0 ? layout.width / box.width : 1;
    const x = (e.clientX - box.left) * scale;
    const y = (e.clientY - box.top) * scale;
    const { left, right, top, bottom } = layout.plot;
    if (x < left - 6 || x > right + 6 || y < top - 12 || y > bottom + 12) return select(null, false);
    if (scatter) {
      let best: Selection = null;
      let bestDistance = 34;
      layout.dots.forEach((d, i) => {
        const distance = Math.hypot(d.x - x, d.y - y);
        if (distance <= bestDistance) {
          best = i;
          bestDistance = distance;
        }
      });
      return select(best, false);
    }
    let best: Selection = null;
    layout.guides.forEach((g, i) => {
      if (best === null || Math.abs(g.x - x) < Math.abs(layout.guides[best].x - x)) best = i;
    });
    select(best, false);
  };

  const shownCount = visible.filter(Boolean).length;
  const toggle = (i: number): void => setVisible((v) => v.map((on, j) => (j === i ? !on : on)));
  const onlyOne = layout.lines.length === 1 && shownCount <= 1;
  const { left, right, top, bottom } = layout.plot;
  const guide = !scatter && selected !== null ? layout.guides[selected] : null;
  const dot = scatter && selected !== null ? layout.dots[selected] : null;

  return (
    <figure className="artifact-chart" ref={ref} data-animate={animate ? "" : undefined}>
      {chart.title !== title && <figcaption className="artifact-caption">{chart.title}</figcaption>}
      {chart.series.length > 1 && (
        <div className="artifact-legend" role="group" aria-label="Series">
          {chart.series.map((s, i) => {
            const last = visible[i] && shownCount === 1;
            return (
              <button
                key={s.name}
                type="button"
                className="artifact-legend-item"
                aria-pressed={visible[i]}
                disabled={last}
                title={last ? "At least one series stays on" : visible[i] ? `Hide ${s.name}` : `Show ${s.name}`}
                onClick={() => !last && toggle(i)}
              >
                <span className="artifact-swatch" style={{ background: seriesColour(i) }} aria-hidden="true" />
                <span style={{ textDecoration: visible[i] ? undefined : "line-through" }}>{s.name}</span>
              </button>
            );
          })}
        </div>
      )}
      <div
        className="artifact-picture"
        role="group"
        tabIndex={0}
        aria-label={`${chart.title}. Use the left and right arrow keys to read each ${scatter ? "point" : "position"}.`}
        onKeyDown={onKey}
        onBlur={() => setSelected(null)}
      >
        <svg
          role="img"
          aria-label={chartLabel(chart)}
          viewBox={`0 0 ${layout.width} ${layout.height}`}
          width={layout.width}
          height={layout.height}
          onPointerMove={onMove}
          onPointerLeave={() => setSelected(null)}
        >
          {layout.yTicks.map((t) => (
            <g key={`y${t.value}`}>
              <line x1={left} x2={right} y1={t.at} y2={t.at} className="chart-grid" />
              <text x={left - 6} y={t.at + 4} textAnchor="end" className="chart-tick">
                {t.text}
              </text>
            </g>
          ))}
          <text x={12} y={14} className="chart-caption">
            {layout.yCaption}
          </text>
          <text x={(left + right) / 2} y={layout.height - 6} textAnchor="middle" className="chart-caption">
            {chart.x.label}
          </text>
          {layout.xTicks.map((t) => (
            <text key={`x${t.value}`} x={t.at} y={bottom + 16} textAnchor="middle" className="chart-tick">
              {t.text}
            </text>
          ))}
          {layout.categories.map(
            (c, i) =>
              c.shown && (
                <text key={`c${i}`} x={c.at} y={bottom + 16} textAnchor="middle" className="chart-tick">
                  {c.label}
                </text>
              ),
          )}
          <line x1={left} x2={right} y1={bottom} y2={bottom} className="chart-axis" />
          {layout.zeroY !== null && <line x1={left} x2={right} y1={layout.zeroY} y2={layout.zeroY} className="chart-axis" />}
          {layout.bars.map((b, i) => (
            <rect
              key={`b${i}`}
              className="chart-bar"
              data-negative={b.negative ? "" : undefined}
              x={b.x}
              y={b.y}
              width={b.width}
              height={b.height}
              fill={seriesColour(b.series)}
              opacity={guide && b.category !== selected ? 0.45 : 1}
              style={{ animationDelay: `${b.category * 50}ms`, transformOrigin: `0 ${layout.zeroY ?? bottom}px` }}
            >
              <title>{b.title}</title>
            </rect>
          ))}
          {layout.lines.map((l) => (
            <g key={`l${l.series}`}>
              {onlyOne && l.area && <path className="chart-area" d={l.area} fill={seriesColour(l.series)} opacity={0.1} />}
              {l.points.length > 1 && (
                <polyline
                  className="chart-line"
                  pathLength={1}
                  points={l.points.map((p) => p.join(",")).join(" ")}
                  fill="none"
                  stroke={seriesColour(l.series)}
                  strokeDasharray={l.dash ?? undefined}
                />
              )}
              {l.points.map((p, i) => (
                <circle key={i} className="chart-dot" cx={p[0]} cy={p[1]} r={guide && Math.abs(guide.x - p[0]) < 0.01 ? 5.5 : 3.5} fill={seriesColour(l.series)} />
              ))}
            </g>
          ))}
          {layout.dots.map((d, i) => (
            <circle
              key={`d${i}`}
              className="chart-dot"
              cx={d.x}
              cy={d.y}
              r={selected === i ? 7 : 4.5}
              fill={seriesColour(d.series)}
              opacity={dot && selected !== i ? 0.55 : 1}
            >
              <title>{d.title}</title>
            </circle>
          ))}
          {layout.guides.map((g, i) => (
            <rect key={`g${i}`} x={g.x - 4} y={top} width={8} height={bottom - top} fill="transparent">
              <title>{g.rows.map((r) => r.title).join("\n")}</title>
            </rect>
          ))}
          {guide && <line className="chart-select" x1={guide.x} x2={guide.x} y1={top} y2={bottom} />}
          {dot && (
            <g className="chart-select">
              <line x1={left} x2={dot.x} y1={dot.y} y2={dot.y} />
              <line x1={dot.x} x2={dot.x} y1={dot.y} y2={bottom} />
            </g>
          )}
        </svg>
        {(guide || dot) && <ChartTip layout={layout} chart={chart} index={selected as number} />}
      </div>
      <p className="sr-only" aria-live="polite">
        {said}
      </p>
      <NumbersTable chart={chart} />
    </figure>
  );
}

function guideSaying(layout: ChartLayout, i: number): string {
  const g = layout.guides[i];
  return `${g.label}: ${g.rows.map((r) => `${r.name} ${r.text}`).join(", ")}`;
}

function ChartTip({ layout, chart, index }: { layout: ChartLayout; chart: Chart; index: number }) {
  const scatter = chart.type === "scatter";
  const at = scatter ? layout.dots[index] : layout.guides[index];
  if (!at) return null;
  const tipWidth = 168;
  const toRight = at.x + 12 + tipWidth <= layout.width;
  const x = toRight ? at.x + 12 : at.x - 12 - tipWidth;
  const y = scatter ? Math.min(Math.max(layout.plot.top, (at as { y: number }).y - 20), layout.plot.bottom - 40) : layout.plot.top;
  return (
    <div className="chart-tip" style={{ left: `${(x / layout.width) * 100}%`, top: y }} aria-hidden="true">
      {scatter ? (
        <span>{layout.dots[index].title}</span>
      ) : (
        <>
          <strong>{layout.guides[index].label}</strong>
          {layout.guides[index].rows.map((r) => (
            <span key={r.series} className="chart-tip-row">
              <span className="artifact-swatch" style={{ background: seriesColour(r.series) }} />
              {r.name} <b>{r.text}</b>
            </span>
          ))}
        </>
      )}
    </div>
  );
}

function NumbersTable({ chart }: { chart: Chart }) {
  const table = useMemo(() => chartTable(chart), [chart]);
  return (
    <details className="artifact-numbers">
      <summary>The numbers</summary>
      <HeadedTable head={table.head} rows={table.rows} />
    </details>
  );
}

