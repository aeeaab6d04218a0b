import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import App from "./App";

describe("App root", () => {
  it("renders the main window and marks the page as ready", () => {
    delete document.documentElement.dataset.tuvoraReady;
    render(<App />);
    expect(screen.getByRole("heading", { name: "Tuvora" })).toBeTruthy();
    expect(document.documentElement.dataset.tuvoraReady).toBe("1");
  });
});
