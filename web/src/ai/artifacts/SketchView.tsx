// A chart or diagram sketch drawn from its JSON description alone, for screens outside the
// assistant (the companion's answer steps): a chart when it reads as one, else a diagram.

import { useMemo } from "react";
import { readChart } from "./chart";
import { ChartView } from "./ChartView";
import { DiagramView } from "./DiagramView";

export interface SketchVersion {
  version: number;
  content: string;
  at: string;
}

export function ArtifactChartView({ v, fit = true }: { v: SketchVersion; fit?: boolean }) {
  const isChart = useMemo(() => readChart(v.content) !== null, [v.content]);
  return isChart ? <ChartView title="" version={v} /> : <DiagramView title="" version={v} fit={fit} />;
}
