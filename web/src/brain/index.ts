// The Brain page: the notes folder as a library of shelves, as a graph of links, and the assistant's
// memory and chats.
export { installBrain } from "./install";
export { BrainScreen, BRAIN_TABS } from "./BrainScreen";
export { installBrainPieces, BrainPiecesProvider, type BrainPieces, type LibraryActionProps } from "./pieces";
export { buildGraph, mostLinked, fitView, nodeAt, nodeRadius, zoomAt, groupOf, GraphLayout, MAX_NODES, type NoteGraph, type GraphNode, type GraphNote } from "./graph";
export { loadLibrary, type LibraryData } from "./data";
