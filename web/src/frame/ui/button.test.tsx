import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Button } from "./button";

describe("Button press feedback", () => {
  it("holding Space presses once; key repeats do not restart the press", () => {
    const changes: boolean[] = [];
    render(<Button onClick={() => {}}>Save</Button>);
    const button = screen.getByRole("button", { name: "Save" });
    const observer = new MutationObserver(() => changes.push(button.hasAttribute("data-pressed")));
    observer.observe(button, { attributes: true, attributeFilter: ["data-pressed"] });
    fireEvent.keyDown(button, { key: " " });
    expect(button.hasAttribute("data-pressed")).toBe(true);
    fireEvent.keyDown(button, { key: " ", repeat: true });
    fireEvent.keyDown(button, { key: " ", repeat: true });
    fireEvent.keyUp(button, { key: " " });
    expect(button.hasAttribute("data-pressed")).toBe(false);
    fireEvent.keyDown(button, { key: " ", repeat: true });
    expect(button.hasAttribute("data-pressed")).toBe(false);
    observer.disconnect();
  });

  it.each([
    ["a pointer press releases on pointer up", () => ["pointerDown", "pointerUp"] as const],
    ["blur releases a key press", () => ["keyDownEnter", "blur"] as const],
  ])("%s", (_name, steps) => {
    render(<Button>Go</Button>);
    const button = screen.getByRole("button", { name: "Go" });
    const [press, release] = steps();
    if (press === "pointerDown") fireEvent.pointerDown(button, { button: 0, pointerId: 1 });
    else fireEvent.keyDown(button, { key: "Enter" });
    expect(button.hasAttribute("data-pressed")).toBe(true);
    if (release === "pointerUp") fireEvent.pointerUp(button, { pointerId: 1 });
    else fireEvent.blur(button);
    expect(button.hasAttribute("data-pressed")).toBe(false);
  });

  it("a disabled button never presses", () => {
    const onClick = vi.fn();
    render(
      <Button disabled onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    fireEvent.keyDown(button, { key: " " });
    fireEvent.pointerDown(button, { button: 0, pointerId: 1 });
    expect(button.hasAttribute("data-pressed")).toBe(false);
  });
});
