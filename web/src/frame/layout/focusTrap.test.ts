import { describe, expect, it } from "vitest";
import { nextInTrap, trapTargets } from "./focusTrap";

describe("focus trap", () => {
  const items = ["close", "link", "button"];
  it.each<[string, string | null, boolean, string | null]>([
    ["Tab moves on", "close", false, "link"],
    ["Tab wraps from the last to the first", "button", false, "close"],
    ["Shift+Tab moves back", "link", true, "close"],
    ["Shift+Tab wraps from the first to the last", "close", true, "button"],
    ["from outside Tab starts at the first", null, false, "close"],
    ["from outside Shift+Tab starts at the last", null, true, "button"],
    ["from an element not in the list", "elsewhere", false, "close"],
  ])("%s", (_name, current, backwards, expected) => {
    expect(nextInTrap(items, current, backwards)).toBe(expected);
  });

  it("has nothing to move to in an empty surface", () => {
    expect(nextInTrap([], null, false)).toBeNull();
  });

  it("counts links and enabled buttons only", () => {
    const root = document.createElement("div");
    root.innerHTML = `
      <a href="#/a">A</a><a>no href</a><button>B</button><button disabled>C</button>
      <button tabindex="-1">D</button><input /><div inert><button>E</button></div>`;
    expect(trapTargets(root).map((el) => el.textContent)).toEqual(["A", "B"]);
  });
});
