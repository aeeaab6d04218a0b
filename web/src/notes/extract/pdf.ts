// The PDF library, loaded on first use. Documents are opened with everything that could reach
// outside the bytes switched off: no script evaluation, no fonts installed into the page, no system
// fonts, no fetching of ranges, fonts or character maps, and no WebAssembly (the page policy refuses it).
import type { PDFDocumentProxy } from "pdfjs-dist";

type PdfLib = typeof import("pdfjs-dist");

let library: Promise<PdfLib> | null = null;

// The library reads a page's text with for-await over a stream, which WebKit's streams do not offer
// yet; this gives them the standard iteration.
function iterableStreams(): void {
  const proto = globalThis.ReadableStream?.prototype as (ReadableStream<unknown> & { [Symbol.asyncIterator]?: unknown }) | undefined;
  if (!proto || Symbol.asyncIterator in proto) return;
  Object.defineProperty(proto, Symbol.asyncIterator, {
    configurable: true,
    writable: true,
    value: async function* (this: ReadableStream<unknown>) {
      const reader = this.getReader();
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) return;
          yield value;
        }
      } finally {
        reader.releaseLock();
      }
    },
  });
}

// Where a real worker can be started (a page), the library gets its own worker script from the
// application origin; inside our extraction worker, and under tests, it parses on the calling thread.
function load(): Promise<PdfLib> {
  library ??= (async () => {
    iterableStreams();
    const lib = await import("pdfjs-dist");
    const inPage = typeof window !== "undefined" && typeof Worker !== "undefined";
    if (inPage) {
      lib.GlobalWorkerOptions.workerSrc = (await import("pdfjs-dist/build/pdf.worker.min.mjs?url")).default;
    } else {
      (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker ??= await import("pdfjs-dist/build/pdf.worker.mjs");
    }
    return lib;
  })();
  return library.catch((e) => {
    // A failed load is tried again next time rather than remembered for the page's life.
    library = null;
    throw e;
  });
}

export async function openPdf(bytes: Uint8Array): Promise<PDFDocumentProxy> {
  const lib = await load();
  const task = lib.getDocument({
    // The library takes the buffer over; the caller keeps its own copy.
    data: bytes.slice(),
    isEvalSupported: false,
    disableFontFace: true,
    useSystemFonts: false,
    useWasm: false,
    useWorkerFetch: false,
    disableAutoFetch: true,
    disableStream: true,
    disableRange: true,
    stopAtErrors: false,
    verbosity: 0,
  });
  return task.promise;
}

interface TextPiece {
  str?: string;
  hasEOL?: boolean;
}

// One page's text: its items joined, with a line feed after each item that ends a line.
export async function pdfPageText(doc: PDFDocumentProxy, n: number): Promise<string> {
  const page = await doc.getPage(n);
  try {
    const content = await page.getTextContent();
    return (content.items as TextPiece[]).map((item) => (item.str ?? "") + (item.hasEOL ? "\n" : "")).join("");
  } finally {
    page.cleanup();
  }
}

export type { PDFDocumentProxy };
