// Wemi's artifacts: the chart and diagram checks, layouts and views.
export { checkChart, readChart, layoutChart, niceAxis, valueText, tickText, chartLabel, chartTable, type Chart, type ChartLayout } from "./chart";
export { checkDiagram, readDiagram, layoutDiagram, diagramLabel, boxLabel, ROLE_NAMES, type Diagram, type DiagramLayout } from "./diagram";
export { ChartView, type VisualProps } from "./ChartView";
export { DiagramView } from "./DiagramView";
export { ArtifactChartView, type SketchVersion } from "./SketchView";
export {
  KINDS,
  kindLabel,
  artifactOp,
  applyArtifactOp,
  artifactsSummary,
  artifactPhrase,
  summaryEntries,
  artifactTurnServices,
  readTable,
  readCards,
  readQuiz,
  readPlan,
  ArtifactError,
  type ArtifactRecord,
  type ArtifactOperation,
} from "./model";
export { cleanPage, PAGE_POLICY } from "./page";
export { saveTarget, saveArtifact, noteName, noteText, type SaveTarget } from "./save";
export { ArtifactView, KindView, versionText, useSaveVersion, type ArtifactViewProps } from "./ArtifactView";
export { installArtifactPieces, ArtifactPiecesProvider, calendarBlocks, addCardsLabel, cardsAddedToast, blocksAddedToast, type ArtifactPieces } from "./actions";
