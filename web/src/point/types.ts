// The records point-and-ask exchanges with native code, as the bridge reads and writes them. Screen
// points are global desktop coordinates (origin top left of the main display, y down); image pixels
// are positions inside a capture's JPEG; a capture's frame relates the two.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Pointer {
  x: number;
  y: number;
}

export interface Size {
  w: number;
  h: number;
}

export interface Frame {
  window: Rect;
  image: Size;
}

export interface Word {
  id: number;
  text: string;
  line: number;
  box: Rect;
}

export interface Anchor {
  id: number;
  x: number;
  y: number;
  said: string;
  box?: Rect;
}

export interface PointCapture {
  image: string;
  closeUp: string | null;
  frame: Frame;
  words: Word[];
  anchors: Anchor[];
  app: string | null;
}

export type MarkKind = "circle" | "underline" | "highlight" | "box" | "bracket" | "point" | "arrow" | "label";

export interface MarkGeom {
  kind: MarkKind;
  rect: Rect;
  from: Pointer | null;
  to: Pointer | null;
  text: string | null;
}

export interface PointStatus {
  enabled: boolean;
  screen: boolean;
  chord: string;
}

export interface HoldStart {
  x: number;
  y: number;
  action: string;
}

export type FaceState = "hidden" | "listening" | "thinking" | "speaking" | "resting";

// What `describeCapture` reads of a capture and of the question around it.
export interface CaptureSummary {
  words: Word[];
  anchors: Anchor[];
  image: Size;
  closeUp: boolean;
  app: string | null;
  typed: boolean;
}

// What a mark points at.
export type Target =
  | { kind: "text"; from: number; to: number }
  | { kind: "anchor"; id: number }
  | { kind: "grid-point"; x: number; y: number }
  | { kind: "grid-box"; x1: number; y1: number; x2: number; y2: number };

export interface Mark {
  kind: MarkKind;
  target: Target;
  // The second target of an arrow.
  to?: Target;
  // The text of a label.
  text?: string;
}

// One spoken sentence of an answer with the marks written above it.
export interface Step {
  index: number;
  text: string;
  marks: Mark[];
  sketch?: Record<string, unknown>;
}
