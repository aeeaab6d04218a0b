import { act, render } from "@testing-library/react";
import { createContext, memo, useContext, useState } from "react";
import { describe, expect, it } from "vitest";
import { renderWatch } from "./renderWatch";

const Shared = createContext(0);

function Plain({ n }: { n: number }) {
  const [x] = useState(n);
  return <b>{x}</b>;
}
const Kept = memo(function Kept({ n }: { n: number }) {
  return <i>{n}</i>;
});
// Skipped on its parent's render, drawn again when the context it reads changes.
const Reader = memo(function Reader() {
  return <u>{useContext(Shared)}</u>;
});

let bump: () => void = () => {};
let tick: () => void = () => {};
function Host() {
  const [own, setOwn] = useState(0);
  const [shared, setShared] = useState(0);
  bump = () => setOwn((v) => v + 1);
  tick = () => setShared((v) => v + 1);
  return (
    <Shared.Provider value={shared}>
      <Plain n={own} />
      <Kept n={1} />
      <Reader />
      <span>{own}</span>
    </Shared.Provider>
  );
}

describe("renderWatch", () => {
  it.each([
    ["b", 1, 1],
    ["i", 0, 0],
    ["u", 0, 1],
  ])("the component drawing <%s> renders %i times on its parent's render and %i on a context change", (k, onParent, onContext) => {
    const { container } = render(<Host />);
    const w = renderWatch([container.querySelector(k)!]);
    expect(w.components).toBe(1);
    expect(w.rendered()).toBe(0);
    for (let i = 0; i < 3; i++) {
      act(() => bump());
      expect(w.rendered()).toBe(onParent);
    }
    act(() => tick());
    expect(w.rendered()).toBe(onContext);
  });
});
