import { useRef, useState, type HTMLAttributes, type KeyboardEvent, type ReactNode, type TdHTMLAttributes, type ThHTMLAttributes } from "react";
import { cx } from "./cx";

export function TableContainer({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div data-slot="table-container" className={cx("table-container", className)} {...rest} />;
}
export function Table({ className, ...rest }: HTMLAttributes<HTMLTableElement>) {
  return <table data-slot="table" className={cx("table", className)} {...rest} />;
}
export function TableHeader(props: HTMLAttributes<HTMLTableSectionElement>) {
  return <thead data-slot="table-header" {...props} />;
}
export function TableBody(props: HTMLAttributes<HTMLTableSectionElement>) {
  return <tbody data-slot="table-body" {...props} />;
}
export function TableRow(props: HTMLAttributes<HTMLTableRowElement>) {
  return <tr data-slot="table-row" {...props} />;
}
export function TableHead(props: ThHTMLAttributes<HTMLTableCellElement>) {
  return <th data-slot="table-head" {...props} />;
}
export function TableCell(props: TdHTMLAttributes<HTMLTableCellElement>) {
  return <td data-slot="table-cell" {...props} />;
}

export interface GridKey {
  key: string;
  metaKey?: boolean;
  ctrlKey?: boolean;
  altKey?: boolean;
}

export type GridAction = { kind: "move"; index: number } | { kind: "open" } | null;

const PAGE = 10;

// What a key does in a keyboard grid of `count` rows with row `index` focused. Keys held with
// ⌘, Ctrl or Alt belong to the window, not the grid.
export function gridKey(e: GridKey, index: number, count: number): GridAction {
  if (e.metaKey || e.ctrlKey || e.altKey || count === 0) return null;
  const to = (i: number): GridAction => ({ kind: "move", index: Math.min(count - 1, Math.max(0, i)) });
  switch (e.key) {
    case "ArrowDown":
    case "j":
      return to(index + 1);
    case "ArrowUp":
    case "k":
      return to(index - 1);
    case "Home":
      return to(0);
    case "End":
      return to(count - 1);
    case "PageDown":
      return to(index + PAGE);
    case "PageUp":
      return to(index - PAGE);
    case "Enter":
    case " ":
      return { kind: "open" };
    default:
      return null;
  }
}

export interface GridColumn<R> {
  key: string;
  header: ReactNode;
  cell: (row: R) => ReactNode;
  align?: "start" | "end";
}

export interface KeyboardGridProps<R> {
  label: string;
  columns: ReadonlyArray<GridColumn<R>>;
  rows: ReadonlyArray<R>;
  rowKey: (row: R) => string;
  onOpen: (row: R) => void;
  selectedKey?: string;
}

// A table whose rows are reached and opened from the keyboard.
export function KeyboardGrid<R>({ label, columns, rows, rowKey, onOpen, selectedKey }: KeyboardGridProps<R>) {
  const [active, setActive] = useState(0);
  const body = useRef<HTMLTableSectionElement>(null);
  const current = Math.min(active, Math.max(0, rows.length - 1));

  const onKeyDown = (e: KeyboardEvent<HTMLTableRowElement>, index: number) => {
    const action = gridKey(e, index, rows.length);
    if (!action) return;
    e.preventDefault();
    if (action.kind === "open") {
      onOpen(rows[index]);
      return;
    }
    setActive(action.index);
    body.current?.querySelectorAll<HTMLElement>("tr")[action.index]?.focus();
  };

  return (
    <TableContainer>
      <table role="grid" aria-label={label} className="table keyboard-grid">
        <thead data-slot="table-header">
          <tr role="row">
            {columns.map((c) => (
              <th key={c.key} role="columnheader" data-align={c.align} className="type-label">
                {c.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody ref={body} data-slot="table-body">
          {rows.map((row, i) => {
            const key = rowKey(row);
            return (
              <tr
                key={key}
                role="row"
                tabIndex={i === current ? 0 : -1}
                aria-selected={selectedKey === undefined ? undefined : key === selectedKey}
                onFocus={() => setActive(i)}
                onKeyDown={(e) => onKeyDown(e, i)}
                onClick={() => onOpen(row)}
              >
                {columns.map((c) => (
                  <td key={c.key} role="gridcell" data-align={c.align}>
                    {c.cell(row)}
                  </td>
                ))}
              </tr>
            );
          })}
        </tbody>
      </table>
    </TableContainer>
  );
}
