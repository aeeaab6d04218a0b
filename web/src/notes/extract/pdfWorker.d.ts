// The PDF library's worker module carries no types of its own; it is loaded only for its handler.
declare module "pdfjs-dist/build/pdf.worker.mjs" {
  export const WorkerMessageHandler: unknown;
}
