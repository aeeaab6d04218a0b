// Chats kept as notes: the chat file format, the store, the incognito switch and the assistant's own files.
export * from "./format";
export * from "./store";
export { ChatStoreError, DESKTOP_ONLY as CHATS_DESKTOP_ONLY, NO_FOLDER as CHATS_NO_FOLDER, INCOGNITO_REFUSAL, setIncognito, onIncognitoChange, refuseWhileIncognito } from "./incognito";
export { confineFolder, isOwnFile, writeOwnFile, readOwnFile, removeOwnArtifacts, NOT_INSIDE, NOT_OWN_FILE, NOT_OWN_ARTIFACTS } from "./ownFiles";
