// What the Brain page shows but other features own: the note reader and the library's note actions
// (new note, sorting loose notes and undoing a sort, adding a recording), and the note import. The
// page leaves out whatever nobody installed; without a reader it shows the note as plain Markdown.
import type { ComponentType } from "react";
import { pieceSlot } from "../frame";
import type { LibraryNote, ShelfKey } from "../notes";

export interface LibraryActionProps {
  shelf: ShelfKey;
  notes: readonly LibraryNote[];
  incognito: boolean;
  // Reads the notes folder again after an action changed it.
  reload: () => void;
}

export interface BrainPieces {
  Reader?: ComponentType<{ path: string; full: boolean; reload: () => void }>;
  libraryActions?: { key: string; order?: number; Component: ComponentType<LibraryActionProps> }[];
  ImportNotes?: ComponentType<{ disabled: boolean; title?: string }>;
}

const slot = pieceSlot<BrainPieces>(["libraryActions"]);
export const installBrainPieces = slot.install;
export const BrainPiecesProvider = slot.Provider;
export const useBrainPieces = slot.use;
