// The records of text extraction, shared by the page and the worker that reads.
import type { FileKindName } from "../kinds";

export interface SlideText {
  // 1-based position among the slides read.
  index: number;
  title: string;
  lines: string[];
  // Data addresses of the slide's pictures.
  images: string[];
}

export interface ExtractResult {
  kind: FileKindName;
  text: string;
  chars: number;
  truncated: boolean;
  mimeType: string;
  name: string;
  source: "extracted" | "cache";
  pages?: number;
  sheets?: string[];
  slides?: SlideText[];
  note?: string;
}

// A failure whose message is a sentence for the student.
export class ExtractionError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ExtractionError";
  }
}

export const MAX_EXTRACT_BYTES = 67_108_864;
export const DEFAULT_MAX_CHARS = 200_000;

export const NO_OCR = "This PDF has no text layer (it looks like a scan). Tuvora doesn't run OCR, so add the key points by hand.";
export const PPTX_FALLBACK = "Read from the file itself: the words and the pictures, not the layout. Install LibreOffice for the real deck.";

// The Word converter's input: its browser build reads `arrayBuffer`, its Node build (tests) `buffer`.
export function wordInput(bytes: Uint8Array): { arrayBuffer: ArrayBuffer } {
  const copy = bytes.slice();
  return { arrayBuffer: copy.buffer, buffer: copy } as { arrayBuffer: ArrayBuffer };
}

// Standard base64 with padding.
export function base64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(binary);
}
