// Text extraction: the kind of a file and the text inside it.
export { detectFileKind, isOfficeFile, DECK_EXTENSIONS, DOCUMENT_EXTENSIONS, WORKBOOK_FAMILY } from "./detect";
export {
  extractText,
  extractPathHash,
  extractCacheId,
  extractCachePath,
  forgetExtractions,
  EXTRACTED_DIR,
  EXTRACT_DESKTOP_ONLY,
  EXTRACT_TIMEOUT_MS,
  type ExtractOptions,
} from "./extract";
export { wordToMarkdown } from "./word";
export { ExtractionError, base64, NO_OCR, PPTX_FALLBACK, MAX_EXTRACT_BYTES, DEFAULT_MAX_CHARS, type ExtractResult, type SlideText } from "./types";
export { openPdf, pdfPageText, type PDFDocumentProxy } from "./pdf";
