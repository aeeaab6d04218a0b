import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { mergePieces, pieceSlot, type KeyedEntry } from "./keyedPieces";

interface Entry extends KeyedEntry {
  text: string;
}
interface Pieces {
  Single?: string;
  list?: readonly Entry[];
}

const entry = (key: string, text = key, order?: number): Entry => (order === undefined ? { key, text } : { key, text, order });
const shown = (p: Pieces) => (p.list ?? []).map((e) => `${e.key}:${e.text}`);

describe("keyed pieces", () => {
  it.each<[string, Pieces, Pieces, string[]]>([
    ["owners add to a list side by side", { list: [entry("a")] }, { list: [entry("b")] }, ["a:a", "b:b"]],
    ["an install under a key already there replaces only that entry, in its place", { list: [entry("a"), entry("b")] }, { list: [entry("a", "new")] }, ["a:new", "b:b"]],
    ["entries with an order stand in it", { list: [entry("x", "x", 5)] }, { list: [entry("y", "y", 2), entry("z", "z", 6)] }, ["y:y", "x:x", "z:z"]],
    ["an owner that brings no list leaves the list as it was", { list: [entry("a")] }, { Single: "one" }, ["a:a"]],
  ])("%s", (_name, base, added, expected) => {
    expect(shown(mergePieces<Pieces>(["list"], base, added))).toEqual(expected);
  });

  it("gives a single piece to the last owner that installed it", () => {
    expect(mergePieces<Pieces>(["list"], { Single: "first" }, { Single: "second" }).Single).toBe("second");
  });

  it("shows what two owners installed, and undoing the second puts the first back", () => {
    const slot = pieceSlot<Pieces>(["list"]);
    const View = () => <p>{shown(slot.use()).join(",")}</p>;
    const undoFirst = slot.install({ list: [entry("bell")] });
    const undoSecond = slot.install({ list: [entry("tour")] });
    const { rerender } = render(<View />);
    expect(screen.getByText("bell:bell,tour:tour")).toBeTruthy();
    undoSecond();
    rerender(<View />);
    expect(screen.getByText("bell:bell")).toBeTruthy();
    undoFirst();
  });

  it("lets a subtree add its own entries on top of the installed ones", () => {
    const slot = pieceSlot<Pieces>(["list"]);
    const undo = slot.install({ list: [entry("bell")] });
    const View = () => <p>{shown(slot.use()).join(",")}</p>;
    render(
      <slot.Provider value={{ list: [entry("preview")] }}>
        <View />
      </slot.Provider>,
    );
    expect(screen.getByText("bell:bell,preview:preview")).toBeTruthy();
    undo();
  });
});
