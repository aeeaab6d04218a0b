// The document viewer: opening a document the best way it can be shown, and the screens' view of it.
export {
  openDocument,
  documentPageCount,
  documentPageText,
  deckText,
  forgetOpenedDocuments,
  type DocumentSource,
  type OpenedDocument,
} from "./open";
export { DocumentViewer, StampableViewer, type DocumentViewerProps } from "./DocumentViewer";
export { NotesFileSection, ChatAttachmentSection, type ChatAttachment } from "./sections";
export { vaultReveal } from "./api";
