import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { DetailPanel } from "./DetailPanel";

function Host({ open, onClose, popup }: { open: boolean; onClose: () => void; popup?: string }) {
  return (
    <>
      <button>Opener</button>
      {popup && (
        <div role={popup}>
          <input aria-label="inside popup" />
        </div>
      )}
      {open && (
        <DetailPanel label="Announcements" title="Announcements" meta="Canvas" onClose={onClose}>
          <ul role="listbox" aria-label="choices">
            <li role="option" aria-selected="false" tabIndex={0}>
              One
            </li>
          </ul>
        </DetailPanel>
      )}
    </>
  );
}

describe("the detail panel", () => {
  it("takes the focus and gives it back when it closes", () => {
    let closed = 0;
    const { rerender } = render(<Host open={false} onClose={() => closed++} />);
    const opener = screen.getByRole("button", { name: "Opener" });
    opener.focus();
    rerender(<Host open onClose={() => closed++} />);
    expect(document.activeElement).toBe(screen.getByRole("complementary", { name: "Announcements" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(closed).toBe(1);
    rerender(<Host open={false} onClose={() => closed++} />);
    expect(document.activeElement).toBe(opener);
  });

  it.each([
    { name: "Escape on the panel closes it", where: () => screen.getByRole("complementary"), popup: undefined, closes: true },
    { name: "Escape inside a list box does not", where: () => screen.getByRole("option"), popup: undefined, closes: false },
    { name: "Escape while a menu is open does not", where: () => screen.getByRole("complementary"), popup: "menu", closes: false },
    { name: "another key does not", where: () => screen.getByRole("complementary"), popup: undefined, closes: false, key: "Enter" },
  ])("$name", ({ where, popup, closes, key }) => {
    let closed = 0;
    render(<Host open popup={popup} onClose={() => closed++} />);
    fireEvent.keyDown(where(), { key: key ?? "Escape" });
    expect(closed).toBe(closes ? 1 : 0);
  });

  it("a key another handler took is left alone", () => {
    let closed = 0;
    render(<Host open onClose={() => closed++} />);
    const option = screen.getByRole("complementary");
    option.addEventListener("keydown", (e) => e.preventDefault());
    fireEvent.keyDown(option, { key: "Escape" });
    expect(closed).toBe(0);
  });
});
