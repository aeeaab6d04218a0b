import { createContext, useContext, type ElementType, type ReactNode } from "react";
import { cx } from "./cx";

// Set by the settings page around each section, where page headers read as section headers.
export const InSettingsSection = createContext(false);

export interface PageHeaderProps {
  title: ReactNode;
  meta?: ReactNode;
  sub?: ReactNode;
  crumb?: ReactNode;
  actions?: ReactNode;
  className?: string;
}

export function PageHeader({ title, meta, sub, crumb, actions, className }: PageHeaderProps) {
  const inSection = useContext(InSettingsSection);
  if (inSection) return <SectionHeader title={title} meta={meta ?? sub} action={actions} />;
  return (
    <header className={cx("page-header", className)}>
      <div className="page-header-text">
        {crumb && <div className="page-header-crumb type-small">{crumb}</div>}
        <h1 className="type-title page-header-title">{title}</h1>
        {(meta ?? sub) && <div className="page-header-meta type-small num">{meta ?? sub}</div>}
      </div>
      {actions && <div className="page-header-actions">{actions}</div>}
    </header>
  );
}

export function PageGrid({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={cx("page-grid", className)}>{children}</div>;
}

export type CardTier = "hero" | "standard" | "feature" | "quiet" | "well";
export type CardSpan = 3 | 4 | 5 | 6 | 7 | 8 | 12;

export interface CardProps {
  title?: ReactNode;
  meta?: ReactNode;
  action?: ReactNode;
  footer?: ReactNode;
  span?: CardSpan;
  flush?: boolean;
  tier?: CardTier;
  className?: string;
  children?: ReactNode;
  "aria-label"?: string;
}

export function Card({ title, meta, action, footer, span, flush, tier = "standard", className, children, ...rest }: CardProps) {
  const hasHeader = title !== undefined || meta !== undefined || action !== undefined;
  return (
    <section
      className={cx("card", span && `span-${span}`, className)}
      data-tier={tier}
      data-flush={flush ? "" : undefined}
      aria-label={rest["aria-label"]}
    >
      {hasHeader && (
        <div className="card-header">
          {title !== undefined && <h2 className={tier === "quiet" ? "type-label card-title" : "type-section card-title"}>{title}</h2>}
          {meta !== undefined && <span className="card-meta type-small num">{meta}</span>}
          {action !== undefined && <div className="card-action">{action}</div>}
        </div>
      )}
      {children !== undefined && <div className="card-body">{children}</div>}
      {footer !== undefined && <div className="card-footer">{footer}</div>}
    </section>
  );
}

export interface SectionHeaderProps {
  title: ReactNode;
  meta?: ReactNode;
  action?: ReactNode;
  level?: 2 | 3 | 4;
}

export function SectionHeader({ title, meta, action, level = 2 }: SectionHeaderProps) {
  const H = `h${level}` as ElementType;
  return (
    <div className="section-header">
      <H className="type-section">{title}</H>
      {meta && <span className="type-small section-header-meta num">{meta}</span>}
      {action && <div className="section-header-action">{action}</div>}
    </div>
  );
}

export function PanelCard({ label, action, children }: { label: ReactNode; action?: ReactNode; children?: ReactNode }) {
  return (
    <section className="panel-card">
      <div className="panel-card-header">
        <h3 className="type-control">{label}</h3>
        {action}
      </div>
      {children}
    </section>
  );
}

export function Label({ children, as: As = "span", className }: { children: ReactNode; as?: ElementType; className?: string }) {
  return <As className={cx("type-label ui-label", className)}>{children}</As>;
}

export interface StatProps {
  label: ReactNode;
  value: ReactNode;
  sub?: ReactNode;
  size?: "page" | "hero";
  urgent?: boolean;
  to?: string;
  cell?: boolean;
}

// A figure with its label. With `to` the whole stat is a link to that in-app path.
export function Stat({ label, value, sub, size = "page", urgent, to, cell }: StatProps) {
  const body = (
    <>
      <span className={cx(size === "hero" ? "type-numeral" : "type-stat", "stat-value", urgent && "is-urgent")}>{value}</span>
      <span className="type-label stat-label">{label}</span>
      {sub && <span className="type-small stat-sub">{sub}</span>}
    </>
  );
  const className = cx("stat", cell && "stat-cell");
  return to ? (
    <a className={className} href={`#${to}`}>
      {body}
    </a>
  ) : (
    <div className={className}>{body}</div>
  );
}

export function StatRow({ children }: { children: ReactNode }) {
  return <div className="stat-row">{children}</div>;
}

export function DefinitionList({ rows }: { rows: ReadonlyArray<readonly [ReactNode, ReactNode]> }) {
  return (
    <dl className="definition-list">
      {rows.map(([term, value], i) => (
        <div key={i} className="definition-row">
          <dt>{term}</dt>
          <dd className="num">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export interface EmptyStateProps {
  title: ReactNode;
  body?: ReactNode;
  action?: ReactNode;
  align?: "start" | "center";
  layout?: "stack" | "split";
}

export function EmptyState({ title, body, action, align = "start", layout = "stack" }: EmptyStateProps) {
  return (
    <div className="empty-state" data-align={align} data-layout={layout}>
      <div className="empty-state-text">
        <p className="type-body-strong empty-state-title">{title}</p>
        {body && <p className="type-body empty-state-body">{body}</p>}
      </div>
      {action && <div className="empty-state-action">{action}</div>}
    </div>
  );
}
