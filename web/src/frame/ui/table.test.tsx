import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { KeyboardGrid, gridKey, type GridKey } from "./table";

describe("gridKey", () => {
  const k = (key: string, mods: Partial<GridKey> = {}): GridKey => ({ key, ...mods });
  it.each([
    ["Arrow Down moves one row", k("ArrowDown"), 3, 50, { kind: "move", index: 4 }],
    ["j moves down", k("j"), 3, 50, { kind: "move", index: 4 }],
    ["Arrow Up moves one row", k("ArrowUp"), 3, 50, { kind: "move", index: 2 }],
    ["k moves up", k("k"), 3, 50, { kind: "move", index: 2 }],
    ["up from the first row stays", k("ArrowUp"), 0, 50, { kind: "move", index: 0 }],
    ["down from the last row stays", k("ArrowDown"), 49, 50, { kind: "move", index: 49 }],
    ["Home goes to the first row", k("Home"), 30, 50, { kind: "move", index: 0 }],
    ["End goes to the last row", k("End"), 3, 50, { kind: "move", index: 49 }],
    ["Page Down moves ten", k("PageDown"), 3, 50, { kind: "move", index: 13 }],
    ["Page Down stops at the end", k("PageDown"), 45, 50, { kind: "move", index: 49 }],
    ["Page Up moves ten", k("PageUp"), 23, 50, { kind: "move", index: 13 }],
    ["Enter opens", k("Enter"), 3, 50, { kind: "open" }],
    ["Space opens", k(" "), 3, 50, { kind: "open" }],
    ["Ctrl held does nothing", k("ArrowDown", { ctrlKey: true }), 3, 50, null],
    ["⌘ held does nothing", k("j", { metaKey: true }), 3, 50, null],
    ["Alt held does nothing", k("Enter", { altKey: true }), 3, 50, null],
    ["other keys do nothing", k("x"), 3, 50, null],
    ["an empty grid does nothing", k("ArrowDown"), 0, 0, null],
  ])("%s", (_name, key, index, count, expected) => {
    expect(gridKey(key, index, count)).toEqual(expected);
  });
});

describe("KeyboardGrid", () => {
  const rows = [
    { id: "a1", name: "Assignment 2" },
    { id: "a2", name: "Quiz 4" },
    { id: "a3", name: "Reflection" },
  ];

  it("moves between rows with the arrow keys and opens the focused row with Enter", () => {
    const onOpen = vi.fn();
    render(
      <KeyboardGrid
        label="Deadlines"
        rows={rows}
        rowKey={(r) => r.id}
        onOpen={onOpen}
        columns={[{ key: "name", header: "Assessment", cell: (r) => r.name }]}
      />,
    );
    const grid = screen.getByRole("grid", { name: "Deadlines" });
    const bodyRows = screen.getAllByRole("row").slice(1);
    expect(grid).toBeTruthy();
    expect(bodyRows.map((r) => r.tabIndex)).toEqual([0, -1, -1]);
    bodyRows[0].focus();
    fireEvent.keyDown(bodyRows[0], { key: "ArrowDown" });
    expect(document.activeElement).toBe(bodyRows[1]);
    fireEvent.keyDown(bodyRows[1], { key: "Enter" });
    expect(onOpen).toHaveBeenCalledWith(rows[1]);
  });
});
