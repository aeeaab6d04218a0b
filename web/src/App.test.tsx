import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { App } from "./App";

describe("App", () => {
  it("renders the product name and marks the page as ready", () => {
    render(<App />);
    expect(screen.getByRole("heading", { name: "Tuvora" })).toBeTruthy();
    expect(document.documentElement.dataset.tuvoraReady).toBe("1");
  });
});
