// A stored chat for the tests of the chats store and its views.
import type { ChatRecord } from "./format";

export const sampleChat = (over: Partial<ChatRecord> = {}): ChatRecord => ({
  id: "2026-03-09-chat-101500-ab12",
  title: "Photosynthesis",
  units: ["BIO101"],
  created: "2026-03-09T10:15:00.000Z",
  updated: "2026-03-09T10:20:00.000Z",
  turns: [
    { role: "user", text: "Explain photosynthesis", attachments: [{ name: "notes -->.pdf", kind: "pdf", vaultPath: "BIO101/notes.pdf" }] },
    { role: "assistant", text: "Light\n\n- makes sugar\n- and oxygen" },
  ],
  project: null,
  projectFolder: null,
  pinned: false,
  named: false,
  ...over,
});
