import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ArtifactChartView, ChartView, DiagramView } from ".";

const v = (content: unknown) => ({ version: 1, content: typeof content === "string" ? content : JSON.stringify(content), at: "" });

const marks = {
  type: "line",
  title: "Marks by week",
  x: { label: "Week" },
  y: { label: "Mark", unit: "%" },
  series: [
    { name: "Me", points: [{ x: 1, y: 60 }, { x: 2, y: 72.5 }] },
    { name: "Class", points: [{ x: 2, y: 65 }, { x: 3, y: 70 }] },
  ],
};

describe("chart view", { timeout: 20_000 }, () => {
  it("reads positions with the arrow keys, Home, End and Escape", () => {
    render(<ChartView title="Marks" version={v(marks)} />);
    expect(screen.getByRole("img", { name: "Line chart: Marks by week. Mark by Week, 2 series, 4 points." })).toBeTruthy();
    const picture = screen.getByRole("group", { name: "Marks by week. Use the left and right arrow keys to read each position." });
    const said = () => document.querySelector("[aria-live]")?.textContent;
    fireEvent.keyDown(picture, { key: "ArrowRight" });
    expect(said()).toBe("1: Me 60%");
    fireEvent.keyDown(picture, { key: "ArrowRight" });
    expect(said()).toBe("2: Me 72.5%, Class 65%");
    fireEvent.keyDown(picture, { key: "End" });
    expect(said()).toBe("3: Class 70%");
    fireEvent.keyDown(picture, { key: "Home" });
    expect(said()).toBe("1: Me 60%");
    fireEvent.keyDown(picture, { key: "Escape" });
    fireEvent.keyDown(picture, { key: "ArrowLeft" });
    expect(said()).toBe("3: Class 70%");
  });

  it("keeps the last visible series on", () => {
    render(<ChartView title="Marks" version={v(marks)} />);
    const legend = screen.getByRole("group", { name: "Series" });
    fireEvent.click(within(legend).getByRole("button", { name: "Me" }));
    const me = within(legend).getByRole("button", { name: "Me" });
    const klass = within(legend).getByRole("button", { name: "Class" });
    expect(me.getAttribute("aria-pressed")).toBe("false");
    expect(me.getAttribute("title")).toBe("Show Me");
    expect((klass as HTMLButtonElement).disabled).toBe(true);
    expect(klass.getAttribute("title")).toBe("At least one series stays on");
    fireEvent.click(klass);
    expect(klass.getAttribute("aria-pressed")).toBe("true");
  });

  it("shows the numbers and a caption only when the titles differ", () => {
    render(<ChartView title="Marks by week" version={v(marks)} />);
    expect(screen.queryByText("Marks by week", { selector: "figcaption" })).toBeNull();
    const rows = screen.getAllByRole("row").map((r) => r.textContent);
    expect(rows).toEqual(["WeekMeClass", "160%", "272.5%65%", "370%"]);
  });

  it("says when there is nothing to draw", () => {
    render(<ChartView title="Marks" version={v("{not json")} />);
    expect(screen.getByText("This chart has no data Wemi could read.")).toBeTruthy();
  });
});

const flow = {
  title: "Light to sugar",
  nodes: [
    { id: "light", label: "Light", role: "cause" },
    { id: "atp", label: "ATP", note: "energy carrier" },
    { id: "nadph", label: "NADPH" },
    { id: "sugar", label: "Sugar", role: "outcome" },
  ],
  edges: [
    { from: "light", to: "atp" },
    { from: "light", to: "nadph" },
    { from: "atp", to: "sugar" },
    { from: "nadph", to: "sugar" },
  ],
};

describe("diagram view", { timeout: 20_000 }, () => {
  it("labels boxes and walks along and across the flow", () => {
    render(<DiagramView title="Photosynthesis" version={v(flow)} />);
    expect(screen.getByRole("img", { name: "Diagram: Light to sugar. 4 boxes and 4 arrows, running top to bottom." })).toBeTruthy();
    expect(within(screen.getByRole("list", { name: "Roles" })).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["Cause", "Outcome"]);
    const light = screen.getByRole("button", { name: "Light. Cause. Leads to ATP and NADPH" });
    light.focus();
    fireEvent.keyDown(light, { key: "ArrowDown" });
    const atp = screen.getByRole("button", { name: "ATP. energy carrier. Follows Light. Leads to Sugar" });
    expect(document.activeElement).toBe(atp);
    fireEvent.keyDown(atp, { key: "ArrowRight" });
    expect(document.activeElement?.getAttribute("aria-label")).toMatch(/^NADPH\./);
    fireEvent.keyDown(document.activeElement as Element, { key: "Enter" });
    expect(screen.getByText("Follows Light.")).toBeTruthy();
    expect(screen.getByText("Leads to Sugar.")).toBeTruthy();
    fireEvent.keyDown(document.activeElement as Element, { key: "Escape" });
    expect(screen.getByText("Select a box to follow what leads into it and out of it.")).toBeTruthy();
  });

  it("steps through the layers", () => {
    render(<DiagramView title="Photosynthesis" version={v(flow)} />);
    fireEvent.click(screen.getByRole("button", { name: "Step through" }));
    expect(screen.getByText("1 of 3")).toBeTruthy();
    expect(screen.getByText("Light", { selector: "p" })).toBeTruthy();
    const sugar = document.querySelector('[data-layer="2"]') as Element;
    expect(sugar.getAttribute("tabindex")).toBe("-1");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByText("2 of 3")).toBeTruthy();
    expect(screen.getByText("ATP: energy carrier", { selector: "p" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show all" }));
    expect(sugar.getAttribute("tabindex")).toBe("0");
  });

  it("draws a sketch as a chart or a diagram from its description alone", () => {
    const { unmount } = render(<ArtifactChartView v={v(marks)} />);
    expect(screen.getByRole("img", { name: /^Line chart/ })).toBeTruthy();
    unmount();
    render(<ArtifactChartView v={v(flow)} />);
    expect(screen.getByRole("img", { name: /^Diagram: Light to sugar/ })).toBeTruthy();
    expect(screen.getByText("Light to sugar", { selector: "figcaption" })).toBeTruthy();
  });
});
