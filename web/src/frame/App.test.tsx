import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import App from "./App";

describe("App root", () => {
  it("renders the main window on Today and marks the page as ready", async () => {
    delete document.documentElement.dataset.tuvoraReady;
    window.location.hash = "";
    render(<App />);
    expect(await screen.findByRole("region", { name: "Today" })).toBeTruthy();
    expect(screen.getByRole("navigation", { name: "Main" })).toBeTruthy();
    expect(window.location.hash).toBe("#/today");
    expect(document.documentElement.dataset.tuvoraReady).toBe("1");
  });
});
