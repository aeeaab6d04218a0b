import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { useHref, useLocation } from "react-router";
import { useApp, courseServices, unitNextItem, type Unit } from "../data";
import { routes } from "../routes";
import { Tooltip } from "../ui";
import { under } from "./navigation";
import { useSidebarLink, useSidebarState } from "./state";
import { fitUnits, type UnitsFit } from "./unitsFit";

interface Space {
  limit: number | null;
  width: number | null;
}

// The height left for the section: the scroller's visible height less the section's offset in
// the scroller's content. None in the drawer, or where nothing can be measured.
function useUnitsSpace(drawer: boolean) {
  const ref = useRef<HTMLElement>(null);
  const [space, setSpace] = useState<Space>({ limit: null, width: null });
  useLayoutEffect(() => {
    const section = ref.current;
    const scroller = section?.closest<HTMLElement>("[data-sidebar-scroller]");
    const measure = () => {
      let next: Space = { limit: null, width: section && section.clientWidth > 0 ? section.clientWidth : null };
      if (section && scroller && !drawer && scroller.clientHeight > 0) {
        const top = section.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
        next = { ...next, limit: Math.floor(scroller.clientHeight - top) };
      }
      setSpace((s) => (s.limit === next.limit && s.width === next.width ? s : next));
    };
    measure();
    if (!section || !scroller || drawer) return;
    const watcher = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    watcher?.observe(scroller);
    watcher?.observe(section);
    for (const child of scroller.children) watcher?.observe(child);
    window.addEventListener("resize", measure);
    return () => {
      watcher?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [drawer]);
  return { ref, space };
}

export function UnitsSection() {
  const { open, drawer } = useSidebarState();
  const { units, assessments, timetable, today, unitTone } = useApp();
  const { ref, space } = useUnitsSpace(drawer);
  const { pathname } = useLocation();
  const fit: UnitsFit = fitUnits({ count: units.length, limit: space.limit, open, width: space.width });
  const rules = courseServices();
  const codes = useMemo(() => units.map((u) => u.code), [units]);
  const lines = useMemo(() => {
    const events = timetable?.events ?? [];
    return new Map(units.map((u) => [u.code, unitNextItem(u.code, assessments, events, today).line]));
  }, [units, assessments, timetable, today]);

  const shown = fit.mode === "rows" || fit.mode === "badges" ? units.slice(0, fit.shown) : [];
  const hidden = fit.mode === "rows" || fit.mode === "badges" ? units.slice(fit.shown) : [];
  const heading = fit.mode === "rows" || fit.mode === "badges" ? fit.heading : "none";
  const isCurrent = (u: Unit) => under(pathname, routes.unit(u.code));
  const entry = (u: Unit) => ({
    unit: u,
    code: rules.displayCode(u.label ?? u.code),
    initials: rules.initials(u.code, codes),
    tone: unitTone(u.code),
    line: lines.get(u.code) ?? "",
    current: isCurrent(u),
  });
  const more = hidden.length > 0 ? { count: hidden.length, current: hidden.some(isCurrent) } : null;

  return (
    <nav ref={ref} aria-label="Units" className="sidebar-units" data-fit={fit.mode} data-heading={heading}>
      {heading === "label" && <div className="sidebar-group-heading type-label">Units</div>}
      {heading === "bare" && <div className="sidebar-units-bare" />}
      {heading === "rail" && <div className="sidebar-units-rail" />}
      {fit.mode === "rows" && (
        <ul className="sidebar-unit-rows">
          {shown.map((u) => (
            <li key={u.code}>
              <UnitRow {...entry(u)} />
            </li>
          ))}
          {more && (
            <li>
              <MoreLink {...more} kind="row" />
            </li>
          )}
        </ul>
      )}
      {fit.mode === "badges" && (
        <ul className="sidebar-unit-badges" style={{ gridTemplateColumns: `repeat(${fit.perRow}, 28px)` }}>
          {shown.map((u) => (
            <li key={u.code}>
              <UnitBadge {...entry(u)} />
            </li>
          ))}
          {more && (
            <li>
              <MoreLink {...more} kind="badge" />
            </li>
          )}
        </ul>
      )}
      {(fit.mode === "empty" || (fit.mode === "rows" && fit.spacer)) && <div className="sidebar-units-spacer" />}
    </nav>
  );
}

interface EntryProps {
  unit: Unit;
  code: string;
  initials: string;
  tone: string | null;
  line: string;
  current: boolean;
}

function UnitRow({ unit, code, initials, tone, line, current }: EntryProps) {
  const { open } = useSidebarState();
  const path = routes.unit(unit.code);
  const href = useHref(path);
  const follow = useSidebarLink();
  const link = (
    <a
      href={href}
      className="sidebar-unit-row"
      aria-label={`${code}, ${line}`}
      aria-current={current ? "page" : undefined}
      onClick={(e) => follow(e, path)}
      onAuxClick={(e) => follow(e, path)}
    >
      <span className="sidebar-unit-chip" data-tone={tone ?? undefined} aria-hidden="true">
        {initials}
      </span>
      <span className="sidebar-unit-text" aria-hidden="true">
        <span className="sidebar-unit-code type-mono">{code}</span>
        <span className="sidebar-unit-line">{line}</span>
      </span>
    </a>
  );
  return open ? link : <Tooltip content={`${code} · ${line}`} side="right">{link}</Tooltip>;
}

function UnitBadge({ unit, code, initials, tone, line, current }: EntryProps) {
  const path = routes.unit(unit.code);
  const href = useHref(path);
  const follow = useSidebarLink();
  return (
    <Tooltip content={`${code} · ${line}`} side="right">
      <a
        href={href}
        className="sidebar-unit-badge"
        data-tone={tone ?? undefined}
        aria-label={`${code} · ${line}`}
        aria-current={current ? "page" : undefined}
        onClick={(e) => follow(e, path)}
        onAuxClick={(e) => follow(e, path)}
      >
        <span aria-hidden="true">{initials}</span>
      </a>
    </Tooltip>
  );
}

function MoreLink({ count, current, kind }: { count: number; current: boolean; kind: "row" | "badge" }) {
  const path = routes.units();
  const href = useHref(path);
  const follow = useSidebarLink();
  return (
    <a
      href={href}
      className={kind === "row" ? "sidebar-unit-row sidebar-unit-more" : "sidebar-unit-badge sidebar-unit-more"}
      aria-current={current ? "page" : undefined}
      onClick={(e) => follow(e, path)}
      onAuxClick={(e) => follow(e, path)}
    >
      <span aria-hidden="true" className={kind === "row" ? "sidebar-unit-chip" : undefined}>
        +{count}
      </span>
      <span className="sr-only">{count === 1 ? "1 more unit" : `${count} more units`}</span>
    </a>
  );
}
