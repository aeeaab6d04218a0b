// Chats kept as notes: the chat file format, the store, the incognito switch and the assistant's own files.
export * from "./format";
export * from "./store";
export { ChatStoreError, DESKTOP_ONLY as CHATS_DESKTOP_ONLY, NO_FOLDER as CHATS_NO_FOLDER, INCOGNITO_REFUSAL, incognito, setIncognito, onIncognitoChange, refuseWhileIncognito } from "./incognito";
export { confineFolder, isOwnFile, writeOwnFile, readOwnFile, keepUnreadableCopy, removeOwnArtifacts, NOT_INSIDE, NOT_OWN_FILE, NOT_OWN_ARTIFACTS } from "./ownFiles";
export {
  distilChat, distilMessage, saveMemory, editMemory, removeMemory, listMemories, memoryPath, writeMemoryFile, parseMemoryFile,
  projectPoints, addProjectPoints, removeProjectPoint, mergeProjectPoints, writeProjectMemory, parseProjectMemory,
  stripMemoryTags, citedMemoryIds, sentences, isClaim, isOpenThread, isFiller, overlap, addPoint, requireDraft, memoryForPrompt,
  NOTHING_TO_DISTIL, NOTHING_TO_REMEMBER, MAX_POINTS, MAX_THREADS, PROJECT_POINTS, POINT_CHARS,
  type MemoryDraft, type ProjectRef, type MemoryNote as SavedMemory,
} from "./memory";
export { ChatsView, MemoryView, MemorySection, useIncognito, chatWhen, exportMemory, memoryZip, clearMemories, type ChatsViewProps, type MemorySectionProps } from "./views";
