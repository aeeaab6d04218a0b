import { describe, expect, it } from "vitest";
import { chartLabel, chartTable, checkChart, layoutChart, niceAxis, readChart, tickText, valueText, type Chart } from "./chart";

const FORMAT_END = "with type bar, line or scatter. Problem: ";

const chart = (over: Record<string, unknown> = {}): string =>
  JSON.stringify({
    type: "bar",
    title: "Marks",
    x: { label: "Week" },
    y: { label: "Mark", unit: "%" },
    series: [{ name: "Me", points: [{ x: "W1", y: 60 }, { x: "W2", y: 70 }] }],
    ...over,
  });

const points = (n: number, x: (i: number) => unknown = (i) => `P${i}`): { x: unknown; y: number }[] => Array.from({ length: n }, (_, i) => ({ x: x(i), y: i }));

describe("chart check", () => {
  it.each([
    ["not JSON", "bar chart please", "the content is not a JSON object."],
    ["an array", "[1,2]", "the content is not a JSON object."],
    ["bad type", chart({ type: "pie" }), 'type must be "bar", "line" or "scatter".'],
    ["no title (checked before axes)", chart({ title: "  ", x: {} }), "title is missing."],
    ["no x label", chart({ x: { label: "" } }), 'x.label is missing: say what the x axis is, e.g. "x":{"label":"Week"}.'],
    ["no y", chart({ y: null }), 'y.label is missing: say what the y axis is, e.g. "y":{"label":"Return","unit":"%"}.'],
    ["no series", chart({ series: [] }), "series must be a list with at least one series."],
    ["five series", chart({ series: [1, 2, 3, 4, 5] }), "there are 5 series; at most 4 are drawn."],
    ["series not object", chart({ series: ["a"] }), "series 1 is not an object with a name and points."],
    ["series no name", chart({ series: [{ name: " ", points: [] }] }), "series 1 has no name."],
    ["same names", chart({ series: [{ name: "A", points: points(1) }, { name: "A", points: points(1) }] }), 'two series are called "A"; give each its own name.'],
    ["no points", chart({ series: [{ name: "A", points: [] }] }), 'series "A" has no points.'],
    ["61 points", chart({ series: [{ name: "A", points: points(61) }] }), 'series "A" has 61 points; at most 60 are drawn. Sum or sample them.'],
    ["point not object", chart({ series: [{ name: "A", points: [3] }] }), 'series "A" point 1 is not an object like {"x":"A","y":1}.'],
    ["point bad x", chart({ series: [{ name: "A", points: [{ x: "a", y: 1 }, { x: null, y: 1 }] }] }), 'series "A" point 2 needs an x that is a short text or a number.'],
    ["huge x", chart({ series: [{ name: "A", points: [{ x: 2e15, y: 1 }] }] }), 'series "A" point 1 needs an x that is a short text or a number.'],
    ["text y", chart({ series: [{ name: "A", points: [{ x: "a", y: "twelve and a half percent" }] }] }), 'series "A" point 1 needs y to be a number, not the text "twelve and a half p…".'],
    ["missing y", chart({ series: [{ name: "A", points: [{ x: "a" }] }] }), 'series "A" point 1 needs y to be a number, not missing or not finite.'],
    ["scatter text x", chart({ type: "scatter", series: [{ name: "A", points: [{ x: 1, y: 1 }, { x: "two", y: 2 }] }] }), 'a scatter chart needs a number for every x, and series "A" has "two". Use a bar or line chart for categories.'],
    ["line mixed x", chart({ type: "line", series: [{ name: "A", points: [{ x: 1, y: 1 }, { x: 2, y: 2 }, { x: "3", y: 3 }] }] }), "a line chart's x values must be all numbers or all text, not a mix."],
    ["repeated x", chart({ series: [{ name: "A", points: [{ x: 1, y: 1 }, { x: "1", y: 2 }] }] }), 'series "A" has x "1" more than once; each x may appear once per series in a bar chart.'],
    [
      "61 categories across series",
      chart({ series: [{ name: "A", points: points(40) }, { name: "B", points: points(21, (i) => `Q${i}`) }] }),
      "there are 61 different x values; at most 60 are drawn.",
    ],
  ])("%s", (_, content, message) => {
    const out = checkChart(content);
    expect(typeof out).toBe("string");
    expect(out as string).toMatch(/^A chart artifact must be JSON: \{"type":"bar"/);
    expect((out as string).split(FORMAT_END)[1]).toBe(message);
  });

  it("reads a fenced chart with CR line ends and cuts its texts", () => {
    const content = "```json\r\n" + chart({ title: "A\u0007 very\t\tlong " + "t".repeat(200), y: { label: "Mark", unit: "  " } }) + "\r\n```";
    const out = readChart(content) as Chart;
    expect(out.title).toHaveLength(120);
    expect(out.title.startsWith("A very long t")).toBe(true);
    expect(out.title.endsWith("…")).toBe(true);
    expect(out.y.unit).toBeNull();
    expect(readChart(chart({ type: "pie" }))).toBeNull();
  });
});

describe("number texts", () => {
  it.each([
    [12.5, "%", "12.5%"],
    [1234567.891, null, "1,234,570"],
    [-40, "A$", "-A$40"],
    [40, "€", "€40"],
    [3, "kg", "3 kg"],
  ])("%s with %s reads %s", (v, unit, text) => expect(valueText(v, unit)).toBe(text));

  it.each([
    [250000, 50000, "250K"],
    [1500, 500, "1,500"],
    [0.4, 0.2, "0.4"],
    [4.4, 0.2, "4.4"],
    [-0, 1, "0"],
  ])("tick %s by %s reads %s", (v, step, text) => expect(tickText(v, step)).toBe(text));
});

describe("nice axis", () => {
  it.each([
    ["bar of zeros", 0, 1, 5, 0, 1, 0.2],
    ["all five", 5, 5, 5, 4.4, 5.6, 0.2],
    ["plain", 3, 97, 5, 0, 100, 20],
    ["negative", -13, 7, 5, -15, 10, 5],
  ])("%s", (_, low, high, target, first, last, step) => {
    const axis = niceAxis(low, high, target);
    expect(axis.step).toBeCloseTo(step, 9);
    expect(axis.low).toBe(first);
    expect(axis.high).toBe(last);
  });

  it("pads equal values by a tenth and steps in exact decimals", () => {
    expect(niceAxis(5, 5, 5).ticks).toEqual([4.4, 4.6, 4.8, 5, 5.2, 5.4, 5.6]);
    expect(niceAxis(0, 0, 5).ticks).toEqual([-1, -0.5, 0, 0.5, 1]);
  });
});

describe("chart layout", () => {
  const bars = readChart(
    chart({
      series: [
        { name: "Me", points: [{ x: "W1", y: 60 }, { x: "W2", y: -20 }] },
        { name: "Class", points: [{ x: "W1", y: 50 }, { x: "W3", y: 80 }] },
      ],
    }),
  ) as Chart;

  it("a bar chart of zeros runs from 0 to 1", () => {
    const zeros = readChart(chart({ series: [{ name: "A", points: [{ x: "a", y: 0 }] }] })) as Chart;
    const layout = layoutChart(zeros, 520, 280, [true]);
    expect(layout.yTicks.map((t) => t.value)).toEqual([0, 0.2, 0.4, 0.6, 0.8, 1]);
    expect(layout.zeroY).toBeNull();
  });

  it("a line chart of fives is padded and ticked by 0.2", () => {
    const fives = readChart(chart({ type: "line", series: [{ name: "A", points: [{ x: 1, y: 5 }, { x: 2, y: 5 }] }] })) as Chart;
    const layout = layoutChart(fives, 520, 280, [true]);
    expect(layout.yTicks.map((t) => t.text)).toEqual(["4.4", "4.6", "4.8", "5.0", "5.2", "5.4", "5.6"]);
    expect(layout.plot).toEqual({ left: 12 + 7 * 3, top: 24, right: 506, bottom: 240 });
    expect(layout.guides.map((g) => g.label)).toEqual(["1", "2"]);
  });

  it("places bars in bands, grouped, hanging below zero when negative", () => {
    const layout = layoutChart(bars, 520, 280, [true, true]);
    const { left, right } = layout.plot;
    const band = (right - left) / 3;
    expect(layout.categories.map((c) => c.label)).toEqual(["W1", "W2", "W3"]);
    const group = Math.min(0.72 * band, 56 * 2 + 3);
    const w = (group - 3) / 2;
    const [me1, me2, class1] = layout.bars;
    expect(me1.width).toBeCloseTo(w, 9);
    expect(me1.x).toBeCloseTo(left + band / 2 - group / 2, 9);
    expect(class1.x).toBeCloseTo(me1.x + w + 3, 9);
    expect(me2.negative).toBe(true);
    expect(me2.y).toBeCloseTo(layout.zeroY as number, 9);
    expect(me1.y + me1.height).toBeCloseTo(layout.zeroY as number, 9);
    expect(me1.title).toBe("Me, W1: 60%");
    expect(layout.guides[2].rows.map((r) => r.title)).toEqual(["Class, W3: 80%"]);
  });

  it("hidden series leave the value range, and hiding all shows all", () => {
    const onlyClass = layoutChart(bars, 520, 280, [false, true]);
    expect(onlyClass.bars.every((b) => b.series === 1)).toBe(true);
    expect(onlyClass.yTicks[0].value).toBe(0);
    expect(layoutChart(bars, 520, 280, [false, false]).bars).toHaveLength(4);
  });

  it("shows every k-th category label when the bands are narrow", () => {
    const many = readChart(chart({ series: [{ name: "A", points: points(60, (i) => `Category ${i}`) }] })) as Chart;
    const layout = layoutChart(many, 300, 280, [true]);
    const band = (layout.plot.right - layout.plot.left) / 60;
    const k = Math.ceil((11 * 6.6 + 8) / band);
    expect(layout.categories.filter((c) => c.shown).length).toBe(Math.ceil(60 / k));
    expect(layout.categories[10].label).toBe("Category 10");
  });

  it("scatter dots carry their point as title", () => {
    const scatter = readChart(chart({ type: "scatter", y: { label: "Mark" }, series: [{ name: "A", points: [{ x: 3, y: 1.5 }] }] })) as Chart;
    const layout = layoutChart(scatter, 520, 280, [true]);
    expect(layout.dots[0].title).toBe("(3, 1.5)");
    expect(layout.xTicks.length).toBeGreaterThan(1);
  });

  it("labels and tabulates the chart", () => {
    expect(chartLabel(bars)).toBe("Bar chart: Marks. Mark by Week, 2 series, 4 points.");
    expect(chartTable(bars)).toEqual({
      head: ["Week", "Me", "Class"],
      rows: [
        ["W1", "60%", "50%"],
        ["W2", "-20%", ""],
        ["W3", "", "80%"],
      ],
    });
  });
});
