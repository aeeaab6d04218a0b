// References: web pages kept to cite, filed under units, formatted in APA 7 or AGLC 4 and written
// as each unit's reference sheet.
export * from "./model";
export { pasteLink, copyReferenceText, deskContext, ReferencesDesk, installReferenceAssistant, PASTE_NEEDS_DESKTOP, FILL_NOT_AVAILABLE, type ReferenceAssistant } from "./ReferencesDesk";
export { installReferences } from "./install";
