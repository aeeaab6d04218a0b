import { cx } from "./cx";

export function Skeleton({ className }: { className?: string }) {
  return <div aria-hidden="true" className={cx("skeleton", className)} />;
}

const LINE_WIDTHS = ["w-11/12", "w-3/4", "w-5/6", "w-2/3", "w-4/5"];

export function skeletonWidths(rows: number): string[] {
  return Array.from({ length: rows }, (_, i) => LINE_WIDTHS[i % LINE_WIDTHS.length]);
}

// A card-shaped placeholder while its content loads; screen readers hear only the label.
export function SkeletonCard({ rows = 3, label = "Loading" }: { rows?: number; label?: string }) {
  return (
    <div className="card skeleton-card" role="status" aria-label={label}>
      {skeletonWidths(rows).map((w, i) => (
        <Skeleton key={i} className={cx("skeleton-line", w)} />
      ))}
    </div>
  );
}

export function progressPercent(value: number): number {
  return Math.round(Math.min(1, Math.max(0, value)) * 1000) / 10;
}

// A 2 px bar along the top of its container. Without a value it sweeps until the work is done.
export function ProgressLine({
  value,
  label = "Loading",
  inline,
  valueText,
}: {
  value?: number | null;
  label?: string;
  inline?: boolean;
  valueText?: string;
}) {
  const known = typeof value === "number" && Number.isFinite(value);
  const pct = known ? progressPercent(value) : undefined;
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={known ? 0 : undefined}
      aria-valuemax={known ? 100 : undefined}
      aria-valuenow={pct}
      aria-valuetext={known ? valueText : undefined}
      className="progress-line"
      data-inline={inline ? "" : undefined}
      data-indeterminate={known ? undefined : ""}
    >
      <div className="progress-fill" style={known ? { width: `${pct}%` } : undefined} />
    </div>
  );
}
