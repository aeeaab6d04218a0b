// The one store behind every assistant surface of the main window: the open chat, one turn at a time
// streamed into it, the composer, the scope, and the chat's life in the notes folder (saved from its
// second turn, distilled into memory when it is left or at the next start when it was open at quit).
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { applyIncognitoDefaultOnce, readLocal, timeZone, useApp, writeLocal } from "../../frame";
import {
  ChatSaver,
  autoTitle,
  carriedChat,
  chatName,
  chatUnits,
  citedMemoryIds,
  distilChat,
  distilMessage,
  incognito as incognitoOn,
  dropCarriedChat,
  listChats,
  listMemories,
  memoryForPrompt,
  newChatId,
  pinChat as pinSaved,
  projectPoints,
  readChat,
  renameChat as renameSaved,
  saveChat,
  saveMemory,
  setIncognito as setIncognitoSwitch,
  stripMemoryTags,
  turnsOf,
  useIncognito,
  NOTHING_TO_DISTIL,
  NOTHING_TO_REMEMBER,
  type ChatSummary,
  type ChatTurn,
  type MemoryDraft,
  type SavedMemory,
  readArtifacts,
  removeChat as removeStoredChat,
} from "../chats";
import { addAiUse } from "../aiUse";
import { applyArtifactOp, artifactsSummary, summaryEntries, type ArtifactRecord } from "../artifacts";
import { listProjects, markingFiles, markingItems, projectScope, type Project } from "../projects";
import { confirmSend } from "../confirmSend";
import { markingDeps, markingDestination, markingRefusal, pathInWorkspace, markingScope, markingState, onMarkingChange, startWorkspaceMarking, type MarkingDeps, type MarkingResult, type MarkTarget } from "../marking";
import {
  askAssistant,
  assistantError,
  attachFile,
  attachPaste,
  attachmentRef,
  chipFromRef,
  chooseMode,
  clearAttachmentSession,
  composerImages,
  cutOffWording,
  fenceTag,
  forgetAttachment,
  memoryForTurn,
  memoryPreamble,
  projectMemoryText,
  memoryText,
  pageContextPart,
  questionText,
  rulesList,
  scopeKey,
  scopeRefusal,
  toRequestPart,
  toolActivity,
  turnServices,
  visualTexts,
  askMode,
  attachLimits,
  AttachError,
  COULD_NOT_READ,
  MODE_KEY,
  NO_AI_AVAILABLE,
  type ChatAttachment,
  type Citation,
  type Focus,
  type Mode,
  type PageContext,
  type Proposal,
  type Scope,
  type TurnEvent,
  type TurnMessage,
  type TurnRequest,
  type TurnResult,
  type AssignmentMaterial,
  type OfferContext,
  type OfferDone,
} from "../turn";

export type TurnEngine = (request: TurnRequest, onEvent: (event: TurnEvent) => void, signal: AbortSignal) => Promise<TurnResult>;

export interface UserMessage {
  role: "user";
  text: string;
  mode: Mode;
  pointId?: string;
  images?: string[];
  attachments?: ChatAttachment[];
  context?: PageContext;
}

export interface AiMessage {
  role: "ai";
  text: string;
  thinking: string;
  trace: [string, string, string][];
  mode: Mode;
  streaming: boolean;
  memories?: string[];
  projectMemory?: number;
  citations?: Citation[];
  model?: string;
  stopped?: boolean;
  artifacts?: { id: string; version: number }[];
  // The memory notes the answer cites, once its tags are taken out for display.
  cited?: string[];
  // A marking estimate shown in the chat in place of an answer.
  mark?: MarkEstimate;
}

export interface MarkEstimate {
  target: string;
  state: "working" | "done" | "error";
  result?: MarkingResult;
  error?: string;
}

export interface ErrorMessage {
  role: "error";
  text: string;
  code?: string;
  cutOff?: boolean;
}

export interface ProposalMessage {
  role: "proposal";
  proposal: Proposal;
  state: "open" | "working" | "done" | "dismissed";
  error?: string;
  result?: string;
  href?: string;
}

export type ChatMessage = UserMessage | AiMessage | ErrorMessage | ProposalMessage;

export interface TurnStatus {
  state: "composing" | "working" | "searching";
  label: string;
}

export interface AskOptions {
  attachments?: ChatAttachment[];
  images?: string[];
  scope?: Scope;
  mode?: Mode;
  point?: { id: string; context: string };
  context?: PageContext | null;
  focus?: Focus[];
  voice?: boolean;
  fromComposer?: boolean;
}

// What another surface hands over with the panel: where to work, what the student was reading, a
// draft, and files from the notes folder.
export interface Handoff {
  scope?: Scope;
  context?: PageContext;
  draft?: string;
  attachments?: { name: string; kind: ChatAttachment["kind"]; vaultPath: string | null }[];
}

export const MODES: Record<Mode, { label: string; fallback: string }> = {
  quick: { label: "Quick ask", fallback: "claude-sonnet-5" },
  deep: { label: "Deep think", fallback: "claude-opus-5" },
};

export const GETTING_READY = "Getting it ready…";
export const SOME_NOT_ATTACHED = "Some of those files could not be attached: they are not in your notes folder, or the chat is full.";
// Stream deltas are written into the chat at most this often.
export const DELTA_MS = 40;

export const STILL_ANSWERING = "Wemi is still answering. Press Yes again when it has finished.";
const OFFER_NOT_HERE = "That can't be done from the chat in this version of Tuvora.";

const thinkingLabel = (mode: Mode) => (mode === "deep" ? "Thinking it through…" : "Thinking…");

interface Conversation {
  id: string;
  title: string;
  created: string;
  named: boolean;
  pinned: boolean;
  projectFolder: string | null;
  project: string | null;
}

export interface AssistantValue {
  chat: ChatMessage[];
  pending: TurnStatus | null;
  busy: boolean;
  live: boolean;
  mode: Mode;
  models: Record<Mode, string>;
  incognito: boolean;
  incognitoBlocked: boolean;
  offRecord: boolean;
  history: ChatSummary[];
  historyError: string | null;
  conversationId: string;
  title: string;
  memories: SavedMemory[];
  memoryError: string | null;
  citedMemories: SavedMemory[];
  draft: string;
  pendingAttachments: ChatAttachment[];
  attachError: string | null;
  attachmentCount: number;
  context: PageContext | null;
  openDoc: ChatAttachment | null;
  // The open chat's artifacts, the one open in the artifact view and the version asked for there.
  artifacts: ArtifactRecord[];
  openArtifact: string | null;
  openVersion: { n: number | null; ask: number };
  setOpenArtifact: (id: string | null, version?: number | null) => void;
  scope: Scope;
  // The projects, why they could not be read, and the project of the open chat.
  projects: Project[];
  projectsError: string | null;
  project: Project | null;
  refreshProjects: () => Promise<void>;
  // Starts a new chat inside a project (a record, or an id in the list), or outside any with null.
  enterProject: (project: Project | string | null) => Promise<void>;
  trial: boolean;
  focus: Focus[];
  ask: (text: string, options?: AskOptions) => Promise<boolean>;
  stop: () => void;
  setMode: (mode: Mode) => void;
  clear: () => Promise<void>;
  newChat: () => Promise<void>;
  resume: (id: string) => Promise<void>;
  removeChat: (id: string) => Promise<void>;
  pinChat: (id: string, pinned: boolean) => Promise<void>;
  renameChat: (id: string, name: string) => Promise<void>;
  refreshHistory: () => Promise<void>;
  refreshMemories: () => Promise<void>;
  memoryDraft: () => MemoryDraft | null;
  saveCurrentMemory: () => Promise<SavedMemory>;
  rememberMessage: (index: number) => Promise<SavedMemory>;
  acceptProposal: (id: string) => Promise<string | null>;
  dismissProposal: (id: string) => void;
  setIncognito: (on: boolean) => void;
  setDraft: (text: string) => void;
  setFocus: (focus: Focus[]) => void;
  addFiles: (files: readonly File[]) => Promise<void>;
  // Attaches files to the current chat for a question asked next; on a failure the ones made are
  // dropped and the failure is thrown with its sentence.
  attachBytes: (files: readonly { name: string; bytes: Uint8Array }[]) => Promise<ChatAttachment[]>;
  dropAttachments: (attachments: readonly ChatAttachment[]) => void;
  addPastedText: (text: string) => Promise<void>;
  removeAttachment: (id: string) => void;
  clearComposer: () => void;
  clearContext: () => void;
  receive: (handoff: Handoff) => void;
  showDoc: (attachment: ChatAttachment | null) => void;
  setScope: (scope: Scope) => void;
  followScope: (scope: Scope) => void;
  clearScope: () => void;
  // The project scope's folder: whether it can be marked, its files, and whether it is an assessment
  // workspace; and whether an estimate runs.
  canMark: boolean;
  projectFiles: MarkingFile[];
  projectIsWorkspace: boolean;
  marking: boolean;
  // Estimates a mark for work in the project scope; `onAnswer` hears whether the student sent it.
  markMyWork: (target: MarkTarget, label: string, onAnswer?: (sent: boolean) => void) => Promise<void>;
}

// A file of the project scope's folder that can be marked, by its path in the folder.
export type MarkingFile = AssignmentMaterial["files"][number];

// Marking from the chat takes the engine's usual number of samples on the quick model.
const MARK_SAMPLES = 3;

// The workspace as marking reads it, the Canvas rubric settings, and the items the student is shown
// before marking: the work, the brief and the criteria that count.
async function markingSendItems(deps: MarkingDeps, dir: string, target: MarkTarget, label: string) {
  const workspace = await deps.readWorkspace(dir);
  let text: string | null = null;
  if (target.kind === "file") {
    try {
      const root = await deps.notesRoot();
      text = (await deps.readFileText(pathInWorkspace(target.path ?? "", workspace.dir, root))).text;
    } catch {
      text = null;
    }
  }
  const canvas = (await deps.canvasRubric?.(workspace).catch(() => null)) ?? null;
  const ignored = new Set(canvas?.ignoredCriteria ?? []);
  const items = markingItems({
    work: target.kind === "draft" ? { kind: "draft", draft: workspace.draft } : { kind: "file", label, text },
    workspaceName: workspace.name,
    brief: workspace.brief,
    criteria: (workspace.rubric?.criteria ?? []).filter((c) => !ignored.has(c.id)),
  });
  return { workspace, canvas, items };
}

export const MARK_PURPOSE = "estimate a mark for my work against the rubric";
export const markedText = (r: MarkingResult, label: string) =>
  `Estimated ${numberText(r.total.low)} to ${numberText(r.total.high)} of ${numberText(r.total.outOf)} for ${label}. Not a mark, not from your marker, and carries no weight.`;
const numberText = (n: number) => String(Math.round(n * 10) / 10);

const AssistantContext = createContext<AssistantValue | null>(null);
const BusyContext = createContext(false);

export function useAssistant(): AssistantValue {
  const value = useContext(AssistantContext);
  if (!value) throw new Error("useAssistant must be used inside AssistantProvider");
  return value;
}

// The store, or null where no provider is mounted (a window or test frame without the assistant).
export const useOptionalAssistant = () => useContext(AssistantContext);

// Whether a turn is running; false outside the provider.
export const useAssistantBusy = () => useContext(BusyContext);

const storedMode = (): Mode => (readLocal(MODE_KEY) === "deep" ? "deep" : "quick");

function freshConversation(): Conversation {
  const now = new Date();
  return { id: newChatId(now, timeZone()), title: "New chat", created: now.toISOString(), named: false, pinned: false, projectFolder: null, project: null };
}

const stripText = (text: string) => stripMemoryTags(text).text;

// The chat's questions and answers as the chat file keeps them.
function savableTurns(chat: readonly ChatMessage[]): ChatTurn[] {
  return turnsOf({ entries: chat.flatMap(entryOf) }, stripText);
}

function entryOf(m: ChatMessage): { role: string; text: string; attachments?: ChatTurn["attachments"] }[] {
  if (m.role === "user") {
    const refs = (m.attachments ?? []).map(attachmentRef);
    return [refs.length > 0 ? { role: "user", text: m.text, attachments: refs } : { role: "user", text: m.text }];
  }
  if (m.role === "ai") return m.mark ? [] : [{ role: "assistant", text: m.text }];
  return [];
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Mounted once in the frame: a stored default of incognito switches the assistant's on as it starts.
export function IncognitoDefault() {
  const setIncognito = useOptionalAssistant()?.setIncognito;
  useEffect(() => {
    if (setIncognito) applyIncognitoDefaultOnce(setIncognito);
  }, [setIncognito]);
  return null;
}

export function AssistantProvider({ children, engine = askAssistant, markDeps }: { children?: ReactNode; engine?: TurnEngine; markDeps?: MarkingDeps }) {
  const app = useApp();
  const aiLive = app.live.ai === true;
  const hosted = app.live.aiRoute?.kind === "trial";
  const hasNotes = app.live.vault != null;
  const unitCodes = useMemo(() => app.units.map((u) => u.code), [app.units]);
  const incognito = useIncognito();

  const [chat, setChatState] = useState<ChatMessage[]>([]);
  const chatRef = useRef<ChatMessage[]>([]);
  const setChat = useCallback((next: ChatMessage[] | ((prev: ChatMessage[]) => ChatMessage[])) => {
    chatRef.current = typeof next === "function" ? next(chatRef.current) : next;
    setChatState(chatRef.current);
  }, []);
  const [pending, setPendingState] = useState<TurnStatus | null>(null);
  const setPending = useCallback((next: TurnStatus | null) => {
    setPendingState((prev) => (prev === next || (prev && next && prev.state === next.state && prev.label === next.label) ? prev : next));
  }, []);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const abortRef = useRef<AbortController | null>(null);
  const [mode, setModeState] = useState<Mode>(storedMode);
  const [conversation, setConversationState] = useState<Conversation>(freshConversation);
  const conversationRef = useRef(conversation);
  const setConversation = useCallback((c: Conversation) => {
    conversationRef.current = c;
    setConversationState(c);
  }, []);
  const fenceRef = useRef(fenceTag());
  const [offRecordFlag, setOffRecordFlag] = useState(false);
  const [incognitoBlocked, setIncognitoBlocked] = useState(false);
  const [history, setHistory] = useState<ChatSummary[]>([]);
  const [historyError, setHistoryError] = useState<string | null>(null);
  const [memories, setMemories] = useState<SavedMemory[]>([]);
  const memoriesRef = useRef<SavedMemory[]>([]);
  memoriesRef.current = memories;
  const [memoryError, setMemoryError] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  const [pendingAttachments, setPendingAttachmentsState] = useState<ChatAttachment[]>([]);
  const pendingRef = useRef<ChatAttachment[]>([]);
  const setPendingAttachments = useCallback((next: ChatAttachment[]) => {
    pendingRef.current = next;
    setPendingAttachmentsState(next);
  }, []);
  const [attachError, setAttachError] = useState<string | null>(null);
  const [context, setContext] = useState<PageContext | null>(null);
  const [openDoc, setOpenDoc] = useState<ChatAttachment | null>(null);
  const [artifacts, setArtifactsState] = useState<ArtifactRecord[]>([]);
  const artifactsRef = useRef<ArtifactRecord[]>([]);
  const setArtifacts = useCallback((next: ArtifactRecord[]) => {
    artifactsRef.current = next;
    setArtifactsState(next);
  }, []);
  const [openArtifact, setOpenArtifactId] = useState<string | null>(null);
  const [openVersion, setOpenVersion] = useState<{ n: number | null; ask: number }>({ n: null, ask: 0 });
  const setOpenArtifact = useCallback((id: string | null, version: number | null = null) => {
    setOpenArtifactId(id);
    setOpenVersion((v) => ({ n: version, ask: v.ask + 1 }));
  }, []);
  const [focus, setFocus] = useState<Focus[]>([]);
  const [scope, setScopeState] = useState<Scope>({ kind: "none" });
  const scopeRef = useRef(scope);
  const setScopeBoth = useCallback((s: Scope) => {
    scopeRef.current = s;
    setScopeState(s);
  }, []);

  const saver = useMemo(() => new ChatSaver({ autoTitle, units: (turns) => chatUnits(turns, unitCodes), stripTags: stripText }), [unitCodes]);
  const saverRef = useRef(saver);
  saverRef.current = saver;
  const offRecord = incognito || offRecordFlag;
  const offRecordRef = useRef(offRecord);
  offRecordRef.current = offRecord;

  const appRef = useRef(app);
  appRef.current = app;

  const refreshHistory = useCallback(async () => {
    try {
      setHistory(await listChats());
      setHistoryError(null);
    } catch (error) {
      setHistory([]);
      setHistoryError(messageOf(error));
    }
  }, []);
  const refreshMemories = useCallback(async () => {
    try {
      setMemories(await listMemories());
      setMemoryError(null);
    } catch (error) {
      setMemories([]);
      setMemoryError(messageOf(error));
    }
  }, []);

  const [projects, setProjectsState] = useState<Project[]>([]);
  const projectsRef = useRef<Project[]>([]);
  const setProjects = useCallback((next: Project[]) => {
    projectsRef.current = next;
    setProjectsState(next);
  }, []);
  const [projectsError, setProjectsError] = useState<string | null>(null);
  const refreshProjects = useCallback(async () => {
    try {
      setProjects(await listProjects());
      setProjectsError(null);
    } catch (error) {
      setProjects([]);
      setProjectsError(messageOf(error));
    }
  }, [setProjects]);

  useEffect(() => {
    void refreshHistory();
    void refreshMemories();
    void refreshProjects();
  }, [hasNotes, refreshHistory, refreshMemories, refreshProjects]);

  const goOffRecord = useCallback(() => {
    saverRef.current.markOffRecord(conversationRef.current.id);
    setOffRecordFlag(true);
  }, []);

  // Saving: after every change of the chat, the turn or incognito; the saver writes only when the
  // chat's key changed and never once incognito touched it.
  useEffect(() => {
    if (busy) return;
    const c = conversation;
    let live = true;
    void saver
      .save({ ...c, entries: chat.flatMap(entryOf), artifacts: withAnswerTurns(chat, artifacts) })
      .then(async ({ outcome }) => {
        if (outcome === "off-record" && incognito && live) setIncognitoBlocked(true);
        if (outcome !== "saved") return;
        setHistoryError(null);
        await refreshHistory();
      })
      .catch((error) => setHistoryError(messageOf(error)));
    return () => {
      live = false;
    };
  }, [chat, artifacts, busy, incognito, conversation, saver, refreshHistory]);

  // The memory a chat leaves behind when the student moves on from it.
  const distilLeaving = useCallback(async () => {
    const s = saverRef.current;
    if (offRecordRef.current || !s.changed) return;
    const turns = savableTurns(chatRef.current);
    if (turns.length < 2) return;
    try {
      const now = new Date();
      await saveMemory(distilChat({ turns, unitCodes, conversationId: conversationRef.current.id, now, zone: timeZone() }), now);
      dropCarriedChat();
      await refreshMemories();
    } catch {
      // The chat itself is kept; its memory can still be saved by hand.
    }
  }, [unitCodes, refreshMemories]);

  // `leaving` names the files that were waiting when the student asked for the new chat: files
  // attached while the old chat's memory was being saved belong to the new one and stay.
  const startEmpty = useCallback(
    (keep?: { projectFolder: string | null; project: string | null }, leaving?: ReadonlySet<string>) => {
      setChat([]);
      setArtifacts([]);
      setOpenArtifactId(null);
      const stay = leaving ? pendingRef.current.filter((a) => !leaving.has(a.id)) : [];
      for (const a of pendingRef.current) if (!stay.includes(a)) forgetAttachment(a.id);
      clearAttachmentSession(stay.map((a) => a.id));
      setPendingAttachments(stay);
      setContext(null);
      setOpenDoc(null);
      setAttachError(null);
      setConversation({ ...freshConversation(), projectFolder: keep?.projectFolder ?? null, project: keep?.project ?? null });
      fenceRef.current = fenceTag();
      saverRef.current.reset();
      setOffRecordFlag(false);
      setIncognitoBlocked(false);
    },
    [setChat, setArtifacts, setConversation, setPendingAttachments],
  );

  const newChat = useCallback(async () => {
    if (busyRef.current) return;
    const leaving = new Set(pendingRef.current.map((a) => a.id));
    await distilLeaving();
    if (busyRef.current) return;
    // A new chat inside a project stays in it.
    const c = conversationRef.current;
    const inProject = scopeRef.current.kind === "project" && scopeRef.current.wemi;
    startEmpty(inProject ? { projectFolder: c.projectFolder, project: c.project } : undefined, leaving);
  }, [distilLeaving, startEmpty]);

  // The chat still open when the program last quit: written again and distilled, once a start.
  const carriedDone = useRef(false);
  useEffect(() => {
    if (carriedDone.current || !hasNotes || incognito || incognitoOn()) return;
    carriedDone.current = true;
    const id = carriedChat();
    if (!id || id === conversationRef.current.id) return;
    void (async () => {
      try {
        const record = await readChat(id);
        const answered = record.turns.filter((t) => t.text.trim() !== "");
        if (answered.length >= 2) {
          await saveChat(record);
          const now = new Date();
          await saveMemory(distilChat({ turns: record.turns, unitCodes, conversationId: record.id, now, zone: timeZone() }), now);
        }
        dropCarriedChat();
        setMemoryError(null);
        await Promise.all([refreshHistory(), refreshMemories()]);
      } catch (error) {
        dropCarriedChat();
        setMemoryError(messageOf(error));
      }
    })();
  }, [hasNotes, incognito, unitCodes, refreshHistory, refreshMemories]);

  const stop = useCallback(() => abortRef.current?.abort(), []);

  const ask = useCallback(
    async (text: string, options: AskOptions = {}): Promise<boolean> => {
      const attachments = options.attachments ?? [];
      const question = questionText(text, attachments.length);
      if (question === null || busyRef.current) return false;
      busyRef.current = true;
      setBusy(true);
      const turnScope = options.scope ?? scopeRef.current;
      const turnMode = askMode({ hosted, explicit: options.mode ?? null, point: !!options.point, stored: readLocal(MODE_KEY) }, () => chooseMode(question, turnScope));
      const user: UserMessage = { role: "user", text: question, mode: turnMode };
      if (options.point) user.pointId = options.point.id;
      if (options.images && options.images.length > 0) user.images = options.images.slice(0, 4);
      if (attachments.length > 0) user.attachments = attachments;
      if (options.context) user.context = options.context;
      const earlier = chatRef.current;
      setChat([...earlier, user]);
      if (incognito) goOffRecord();

      const finish = (extra: ChatMessage[]) => {
        if (extra.length > 0) setChat((c) => [...c, ...extra]);
        setPending(null);
        busyRef.current = false;
        setBusy(false);
      };
      if (!aiLive) {
        finish([{ role: "error", text: NO_AI_AVAILABLE }]);
        return true;
      }
      const refusal = scopeRefusal(turnScope);
      if (refusal) {
        finish([{ role: "error", text: refusal.message, code: "ai_off" }]);
        return true;
      }
      setPending({ state: "composing", label: GETTING_READY });

      const sent = memoryForTurn(memoriesRef.current);
      const memory = memoryText(sent.map(memoryForPrompt));
      // The open project's remembered points go with its own questions only.
      const inProject = turnScope.kind === "project" && turnScope.wemi ? projectsRef.current.find((p) => p.id === turnScope.wemi) : undefined;
      const projectMemory = inProject ? projectMemoryText(inProject.name, await projectPoints(inProject)) : "";
      let messages: TurnMessage[];
      try {
        messages = [...memoryPreamble(memory, projectMemory), ...(await turnsOfChat(earlier)), await questionMessage(question, attachments, options.context ?? null)];
      } catch (error) {
        finish([{ role: "error", text: COULD_NOT_READ + messageOf(error) }]);
        return true;
      }
      if (options.fromComposer) {
        setPendingAttachments([]);
        setContext(null);
        setAttachError(null);
      }
      setPending({ state: "composing", label: thinkingLabel(turnMode) });

      const controller = new AbortController();
      abortRef.current = controller;
      const turnFocus = [...new Set([...(options.focus ?? focusRef.current)])];
      const request: TurnRequest = {
        messages,
        mode: turnMode,
        scope: turnScope,
        fence: fenceRef.current,
        rules: rulesList(appRef.current.assessments),
        focus: turnFocus,
        images: composerImages(options.images ?? []),
        artifacts: summaryEntries(artifactsRef.current),
        artifactText: artifactsSummary(artifactsRef.current).text,
      };
      if (inProject?.instructions) request.instructions = inProject.instructions;
      if (options.voice) request.voice = true;
      if (options.point) request.point = { context: options.point.context };

      // The answer's message, made at the first event; deltas gather and are written at most every
      // DELTA_MS, and any other event writes what has gathered first.
      let aiIndex = -1;
      let textBuf = "";
      let thinkBuf = "";
      let timer: ReturnType<typeof setTimeout> | null = null;
      const ensure = () => {
        if (aiIndex >= 0) return;
        const m: AiMessage = { role: "ai", text: "", thinking: "", trace: [], mode: turnMode, streaming: true };
        if (sent.length > 0 && memory !== "") m.memories = sent.map((n) => n.id);
        aiIndex = chatRef.current.length;
        setChat((c) => [...c, m]);
      };
      const patchAi = (patch: (m: AiMessage) => AiMessage) =>
        setChat((c) => c.map((m, i) => (i === aiIndex && m.role === "ai" ? patch(m) : m)));
      const flush = () => {
        if (timer) clearTimeout(timer);
        timer = null;
        if (textBuf === "" && thinkBuf === "") return;
        const t = textBuf;
        const k = thinkBuf;
        textBuf = "";
        thinkBuf = "";
        patchAi((m) => ({ ...m, text: m.text + t, thinking: m.thinking + k }));
      };
      const onEvent = (event: TurnEvent) => {
        if (controller.signal.aborted) return;
        ensure();
        if (event.type === "text" || event.type === "thinking") {
          if (event.type === "text") {
            textBuf += event.delta;
            setPending({ state: "working", label: "Writing…" });
          } else {
            thinkBuf += event.delta;
            setPending({ state: "composing", label: "Thinking it through…" });
          }
          if (!timer) timer = setTimeout(flush, DELTA_MS);
          return;
        }
        flush();
        switch (event.type) {
          case "phase":
            setPending(event.phase === "writing" ? { state: "working", label: "Writing your answer…" } : { state: "composing", label: thinkingLabel(turnMode) });
            break;
          case "cite":
            patchAi((m) => ({ ...m, citations: [...(m.citations ?? []), { ...event.citation, at: m.text.length }] }));
            break;
          case "tool":
            setPending(toolActivity(event.name));
            break;
          case "tool_done":
            patchAi((m) => ({ ...m, trace: [...m.trace, [event.name, event.arg, event.summary]] }));
            break;
          case "proposal":
            setChat((c) => [...c, { role: "proposal", proposal: event.proposal, state: "open" }]);
            break;
          case "artifact": {
            const op = event.operation;
            setArtifacts(applyArtifactOp(artifactsRef.current, op, 0, new Date().toISOString()));
            patchAi((m) => ({ ...m, artifacts: [...(m.artifacts ?? []).filter((r) => r.id !== op.id), { id: op.id, version: event.version }] }));
            if (!options.voice) setOpenArtifact(op.id, event.version);
            break;
          }
        }
      };

      let result: Partial<AiMessage> | null = null;
      let failure: ErrorMessage | null = null;
      try {
        const r = await engine(request, onEvent, controller.signal);
        result = { text: r.text, trace: r.trace, model: r.model, citations: r.citations };
        const id = turnScope.kind !== "none" ? turnScope.assessmentId : null;
        const assessment = id ? appRef.current.assessments.find((a) => a.id === id) : undefined;
        if (assessment && !offRecordRef.current)
          void addAiUse(
            { id: assessment.id, name: assessment.name, workspaceDir: turnScope.kind === "project" ? turnScope.dir : null },
            { model: r.model, purpose: "answer questions about this assessment", excerpt: question },
          ).catch(() => {});
      } catch (error) {
        if (controller.signal.aborted) result = { stopped: true };
        else {
          const e = assistantError(error);
          const partial = aiIndex >= 0 && ((chatRef.current[aiIndex] as AiMessage).text + textBuf).trim() !== "";
          failure = { role: "error", text: partial ? cutOffWording(e.message) : e.message };
          if (partial) failure.cutOff = true;
          if (e.code) failure.code = e.code;
        }
      }
      flush();
      abortRef.current = null;
      if (aiIndex >= 0) {
        const m = chatRef.current[aiIndex] as AiMessage;
        if (!result && m.text === "" && m.trace.length === 0) setChat((c) => c.filter((_, i) => i !== aiIndex));
        else patchAi((x) => ({ ...x, ...(result ?? {}), streaming: false }));
      } else if (result) {
        const m: AiMessage = { role: "ai", text: "", thinking: "", trace: [], mode: turnMode, streaming: false, ...result };
        setChat((c) => [...c, m]);
      }
      finish(failure ? [failure] : []);
      return true;
    },
    [aiLive, hosted, incognito, engine, goOffRecord, setChat, setPending, setPendingAttachments],
  );
  const focusRef = useRef(focus);
  focusRef.current = focus;
  const askRef = useRef(ask);
  askRef.current = ask;

  const setMode = useCallback((m: Mode) => {
    writeLocal(MODE_KEY, m);
    setModeState(m);
  }, []);

  const resume = useCallback(
    async (id: string) => {
      if (busyRef.current) return;
      const record = await readChat(id);
      const known = record.project ? (projectsRef.current.find((p) => p.id === record.project) ?? null) : null;
      const folder = known?.folder ?? record.projectFolder;
      const stored = await readArtifacts(record.id, folder).catch(() => []);
      if (busyRef.current) return;
      if (id !== conversationRef.current.id) {
        await distilLeaving();
        saverRef.current.reset();
        setOffRecordFlag(false);
        setIncognitoBlocked(false);
      }
      setConversation({
        id: record.id,
        title: record.title,
        created: record.created || new Date().toISOString(),
        named: record.named,
        pinned: record.pinned,
        projectFolder: folder,
        project: known ? known.id : null,
      });
      if (known) setScopeBoth(projectScope(known));
      else if (scopeRef.current.kind === "project" && scopeRef.current.wemi) setScopeBoth({ kind: "none" });
      setPendingAttachments([]);
      setContext(null);
      setOpenDoc(null);
      setAttachError(null);
      fenceRef.current = fenceTag();
      const m = storedMode();
      const messages: ChatMessage[] = record.turns.map((t) =>
        t.role === "assistant"
          ? { role: "ai", text: t.text, thinking: "", trace: [], mode: m, streaming: false }
          : { role: "user", text: t.text, mode: m, ...(t.attachments && t.attachments.length > 0 ? { attachments: t.attachments.map(chipFromRef) } : {}) },
      );
      attachArtifacts(messages, stored);
      setChat(messages);
      setArtifacts(stored);
      setOpenArtifactId(null);
      saverRef.current.remember({ ...record, entries: messages.flatMap(entryOf) });
    },
    [distilLeaving, setChat, setArtifacts, setConversation, setPendingAttachments, setScopeBoth],
  );

  const removeChat = useCallback(
    async (id: string) => {
      await removeStoredChat(id, id === conversationRef.current.id ? conversationRef.current.projectFolder : null);
      if (id === conversationRef.current.id && !busyRef.current) startEmpty();
      await refreshHistory();
    },
    [startEmpty, refreshHistory],
  );

  const renameChat = useCallback(
    async (id: string, name: string) => {
      const clean = chatName(name);
      if (id === conversationRef.current.id) setConversation({ ...conversationRef.current, title: clean, named: true });
      await renameSaved(id, clean).catch(() => null);
      await refreshHistory();
    },
    [setConversation, refreshHistory],
  );

  const pinChat = useCallback(
    async (id: string, pinned: boolean) => {
      if (id === conversationRef.current.id) setConversation({ ...conversationRef.current, pinned });
      await pinSaved(id, pinned).catch(() => null);
      await refreshHistory();
    },
    [setConversation, refreshHistory],
  );

  const enterProject = useCallback(
    async (target: Project | string | null) => {
      if (busyRef.current) return;
      let p: Project | null = null;
      if (typeof target === "string") {
        p = projectsRef.current.find((x) => x.id === target) ?? null;
        if (!p) return;
      } else if (target) {
        p = target;
        if (!projectsRef.current.some((x) => x.id === target.id)) setProjects([...projectsRef.current, target]);
      }
      const leaving = new Set(pendingRef.current.map((a) => a.id));
      await distilLeaving();
      if (busyRef.current) return;
      startEmpty(p ? { projectFolder: p.folder, project: p.id } : undefined, leaving);
      setScopeBoth(p ? projectScope(p) : { kind: "none" });
    },
    [distilLeaving, startEmpty, setScopeBoth, setProjects],
  );

  const memoryDraft = useCallback((): MemoryDraft | null => {
    const turns = savableTurns(chatRef.current);
    if (turns.length < 2) return null;
    return distilChat({ turns, unitCodes, conversationId: conversationRef.current.id, now: new Date(), zone: timeZone() });
  }, [unitCodes]);

  const saveCurrentMemory = useCallback(async () => {
    const d = memoryDraft();
    if (!d) throw new Error(NOTHING_TO_DISTIL);
    const note = await saveMemory(d, new Date());
    await refreshMemories();
    return note;
  }, [memoryDraft, refreshMemories]);

  const rememberMessage = useCallback(
    async (index: number) => {
      const m = chatRef.current[index];
      if (!m || (m.role !== "ai" && m.role !== "user") || m.text.trim() === "") throw new Error(NOTHING_TO_REMEMBER);
      let q: string | null = null;
      if (m.role === "ai")
        for (let i = index - 1; i >= 0; i--) {
          const p = chatRef.current[i]!;
          if (p.role === "user") {
            q = p.text;
            break;
          }
        }
      const now = new Date();
      const note = await saveMemory(distilMessage({ text: stripText(m.text), question: q, unitCodes, conversationId: conversationRef.current.id, now, zone: timeZone() }), now);
      await refreshMemories();
      return note;
    },
    [unitCodes, refreshMemories],
  );

  // An offer to draw is answered by asking for it; other offers are carried out by their owners'
  // actions, and a kind whose action is not in this build is never offered by the turn.
  const acceptProposal = useCallback(
    async (id: string): Promise<string | null> => {
      const found = chatRef.current.find((m): m is ProposalMessage => m.role === "proposal" && m.proposal.id === id);
      if (!found || found.state === "working" || found.state === "done") return null;
      const patch = (p: Partial<ProposalMessage>) =>
        setChat((c) => c.map((m) => (m.role === "proposal" && m.proposal.id === id ? ({ ...m, ...p } as ProposalMessage) : m)));
      const p = found.proposal;
      if (p.kind !== "visual") {
        const action = turnServices().proposals?.[p.kind] as ((p: Proposal, c: OfferContext) => Promise<OfferDone>) | undefined;
        if (!action) {
          patch({ error: OFFER_NOT_HERE });
          return null;
        }
        patch({ state: "working", error: undefined });
        try {
          const done = await action(p, { assessments: appRef.current.assessments.map((a) => ({ id: a.id, name: a.name, unit: a.unit })) });
          patch({ state: "done", result: done.result, ...(done.href ? { href: done.href } : {}) });
          return done.href;
        } catch (error) {
          patch({ state: "open", error: messageOf(error) });
          return null;
        }
      }
      if (busyRef.current) {
        patch({ state: "open", error: STILL_ANSWERING });
        return null;
      }
      const texts = visualTexts(p);
      patch({ state: "done", result: texts.done, error: undefined });
      const taken = await askRef.current(texts.reply);
      if (!taken) patch({ state: "open", result: undefined, error: "That did not go. Wemi could not be asked just now." });
      return null;
    },
    [setChat],
  );

  const dismissProposal = useCallback(
    (id: string) => setChat((c) => c.map((m) => (m.role === "proposal" && m.proposal.id === id ? { ...m, state: "dismissed" } : m))),
    [setChat],
  );

  const setIncognito = useCallback(
    (on: boolean) => {
      setIncognitoSwitch(on);
      if (on && chatRef.current.length > 0) goOffRecord();
      if (!on) setIncognitoBlocked(false);
    },
    [goOffRecord],
  );

  const attachContext = useCallback(
    () => ({
      scope: scopeRef.current,
      chatId: conversationRef.current.id,
      incognito: offRecordRef.current,
      offRecord: offRecordRef.current,
      count: countAttachments(chatRef.current) + pendingRef.current.length,
    }),
    [],
  );

  const addFiles = useCallback(
    async (files: readonly File[]) => {
      // A batch starts with a clean notice; a later success does not hide an earlier failure.
      setAttachError(null);
      for (const file of files) {
        try {
          const bytes = new Uint8Array(await file.arrayBuffer());
          const att = await attachFile({ name: file.name, bytes, type: file.type }, attachContext());
          setPendingAttachments([...pendingRef.current, att]);
        } catch (error) {
          setAttachError(error instanceof AttachError ? error.message : `Couldn't attach ${file.name}: ${messageOf(error)}`);
        }
      }
    },
    [attachContext, setPendingAttachments],
  );

  const attachBytes = useCallback(
    async (files: readonly { name: string; bytes: Uint8Array }[]) => {
      const made: ChatAttachment[] = [];
      try {
        for (const file of files) {
          const base = attachContext();
          made.push(await attachFile({ name: file.name, bytes: file.bytes, type: "" }, { ...base, count: base.count + made.length }));
        }
      } catch (error) {
        for (const a of made) forgetAttachment(a.id);
        throw error instanceof Error ? error : new Error(String(error));
      }
      return made;
    },
    [attachContext],
  );

  const dropAttachments = useCallback((attachments: readonly ChatAttachment[]) => {
    for (const a of attachments) forgetAttachment(a.id);
  }, []);

  const addPastedText = useCallback(
    async (text: string) => {
      try {
        const att = await attachPaste(text, attachContext());
        setPendingAttachments([...pendingRef.current, att]);
        setAttachError(null);
      } catch (error) {
        setAttachError(error instanceof AttachError ? error.message : `Couldn't attach that paste: ${messageOf(error)}`);
      }
    },
    [attachContext, setPendingAttachments],
  );

  const removeAttachment = useCallback(
    (id: string) => {
      forgetAttachment(id);
      setPendingAttachments(pendingRef.current.filter((a) => a.id !== id));
      setOpenDoc((d) => (d?.id === id ? null : d));
    },
    [setPendingAttachments],
  );

  const clearComposer = useCallback(() => {
    setDraft("");
    for (const a of pendingRef.current) forgetAttachment(a.id);
    setPendingAttachments([]);
    setAttachError(null);
  }, [setPendingAttachments]);

  const receive = useCallback(
    (h: Handoff) => {
      if (h.scope) setScopeBoth(h.scope);
      if (h.context) setContext(h.context);
      if (typeof h.draft === "string") setDraft(h.draft);
      if (!h.attachments || h.attachments.length === 0) return;
      const room = attachLimits.perChat - countAttachments(chatRef.current) - pendingRef.current.length;
      const inFolder = h.attachments.filter((a) => a.vaultPath);
      const kept = inFolder.slice(0, Math.max(0, room));
      if (kept.length < h.attachments.length) setAttachError(SOME_NOT_ATTACHED);
      const ctx = h.context;
      const prepared = kept.map((ref) => {
        const chip = chipFromRef(ref);
        if (ctx?.unit) {
          chip.unit = ctx.unit;
          chip.week = ctx.week ?? null;
        }
        return chip;
      });
      setPendingAttachments([...pendingRef.current, ...prepared]);
    },
    [setScopeBoth, setPendingAttachments],
  );

  const followScope = useCallback(
    (s: Scope) => {
      const now = scopeRef.current;
      if ((now.kind === "project" && now.wemi) || scopeKey(s) === scopeKey(now)) return;
      setScopeBoth(s);
    },
    [setScopeBoth],
  );

  const clear = useCallback(async () => {
    if (scopeRef.current.kind === "project" && scopeRef.current.wemi) await enterProject(null);
    else await newChat();
  }, [enterProject, newChat]);
  const openProjectId = scope.kind === "project" ? (scope.wemi ?? null) : null;
  const project = useMemo(() => (openProjectId ? (projects.find((p) => p.id === openProjectId) ?? null) : null), [projects, openProjectId]);

  // The project scope's folder, read again when the scope or the pending files change.
  const [markFolder, setMarkFolder] = useState<{ dir: string; canMark: boolean; files: MarkingFile[]; workspace: boolean } | null>(null);
  const markFolderRef = useRef(markFolder);
  markFolderRef.current = markFolder;
  useEffect(() => {
    if (scope.kind !== "project") {
      setMarkFolder(null);
      return;
    }
    const dir = scope.dir;
    const services = turnServices();
    let live = true;
    void (services.readAssignment ? services.readAssignment(dir).catch(() => null) : Promise.resolve(null)).then((material) => {
      if (live) setMarkFolder({ dir, canMark: (material?.rubric?.criteria.length ?? 0) > 0, files: markingFiles(material?.files ?? []), workspace: material !== null });
    });
    return () => {
      live = false;
    };
  }, [scope, pendingAttachments]);

  const [marking, setMarking] = useState(false);
  const markDepsRef = useRef(markDeps);
  markDepsRef.current = markDeps;
  const markingRef = useRef(false);
  const markMyWork = useCallback(
    async (target: MarkTarget, label: string, onAnswer?: (sent: boolean) => void) => {
      const s = scopeRef.current;
      const folder = markFolderRef.current;
      if (s.kind !== "project" || !folder || folder.dir !== s.dir || !folder.canMark || markingRef.current || busyRef.current) return;
      const assessment = s.assessmentId ? (appRef.current.assessments.find((x) => x.id === s.assessmentId) ?? null) : null;
      const mscope = markingScope({ unit: s.unit, name: s.label, dir: s.dir }, assessment ? { id: assessment.id, name: assessment.name, unit: s.unit } : null);
      const refusal = scopeRefusal(s);
      if (refusal) {
        setChat((c) => [...c, { role: "error", text: refusal.message, code: "ai_off" }]);
        return;
      }
      const key = `wemi:${s.dir}`;
      if (markingState(key).running) return;
      markingRef.current = true;
      setMarking(true);
      const route = appRef.current.live.aiRoute;
      const destination = route && route.kind !== "none" ? markingDestination(route) : undefined;
      let message: AiMessage | null = null;
      const patch = (m: Partial<AiMessage>) => {
        const before = message;
        if (!before) return;
        message = { ...before, ...m };
        setChat((c) => c.map((x) => (x === before ? message! : x)));
      };
      const end = () => {
        markingRef.current = false;
        setMarking(false);
      };
      const offRecordNow = () => offRecordRef.current || incognitoOn();
      const deps = markDepsRef.current ?? markingDeps();
      // What would be sent is listed and checked with the student before anything is asked.
      let listed: Awaited<ReturnType<typeof markingSendItems>>;
      try {
        listed = await markingSendItems(deps, s.dir, target, label);
      } catch (error) {
        end();
        onAnswer?.(false);
        setChat((c) => [...c, { role: "error", text: error instanceof Error ? error.message : String(error) }]);
        return;
      }
      const sent = await confirmSend(listed.items, "quick", MARK_SAMPLES, destination);
      onAnswer?.(sent);
      if (!sent) {
        end();
        return;
      }
      message = { role: "ai", text: "", thinking: "", trace: [], mode: "quick", streaming: true, mark: { target: label, state: "working" } };
      setChat((c) => [...c, message!]);
      if (incognitoOn()) goOffRecord();
      await new Promise<void>((settle) => {
        startWorkspaceMarking(
          key,
          mscope,
          { workspaceDir: s.dir, target, samples: MARK_SAMPLES },
          { workspace: listed.workspace, canvas: listed.canvas },
          (result) => {
            patch({ text: markedText(result, label), model: result.model, streaming: false, mark: { target: label, state: "done", result } });
            end();
            settle();
          },
          deps,
          offRecordNow() ? null : { purpose: MARK_PURPOSE, excerpt: label },
        );
        // A failure, or the policy closing the scope meanwhile, ends the run without a result.
        const off = onMarkingChange(() => {
          const run = markingState(key);
          if (run.running) return;
          off();
          if (run.result) return;
          patch({ streaming: false, mark: { target: label, state: "error", error: run.error?.message ?? markingRefusal(mscope) ?? "" } });
          end();
          settle();
        });
      });
    },
    [setChat, goOffRecord],
  );

  // An answer keeps its shown form while it and the memory list stay the same, so the list can skip it.
  const shownCache = useRef(new WeakMap<AiMessage, { memories: readonly SavedMemory[]; out: AiMessage }>());
  const displayed = useMemo(
    () =>
      chat.map((m) => {
        if (m.role !== "ai" || !m.text.includes("[[memory:")) return m;
        const kept = shownCache.current.get(m);
        if (kept && kept.memories === memories) return kept.out;
        const out = shown(m, memories);
        shownCache.current.set(m, { memories, out });
        return out;
      }),
    [chat, memories],
  );
  const citedMemories = useMemo(() => {
    const ids = citedMemoryIds(chat.flatMap((m) => (m.role === "ai" ? [m.text] : [])), memories.map((n) => n.id));
    return ids.map((id) => memories.find((n) => n.id === id)!);
  }, [chat, memories]);

  const models = useMemo(() => app.live.models ?? { quick: MODES.quick.fallback, deep: MODES.deep.fallback }, [app.live.models]);

  const value = useMemo<AssistantValue>(
    () => ({
      chat: displayed,
      pending,
      busy,
      live: aiLive,
      mode,
      models,
      incognito,
      incognitoBlocked,
      offRecord,
      history,
      historyError,
      conversationId: conversation.id,
      title: conversation.title,
      memories,
      memoryError,
      citedMemories,
      draft,
      pendingAttachments,
      attachError,
      attachmentCount: countAttachments(chat) + pendingAttachments.length,
      context,
      openDoc,
      artifacts,
      openArtifact,
      openVersion,
      setOpenArtifact,
      scope,
      projects,
      projectsError,
      project,
      refreshProjects,
      enterProject,
      trial: hosted,
      focus,
      ask,
      stop,
      setMode,
      clear,
      newChat,
      resume,
      removeChat,
      pinChat,
      renameChat,
      refreshHistory,
      refreshMemories,
      memoryDraft,
      saveCurrentMemory,
      rememberMessage,
      acceptProposal,
      dismissProposal,
      setIncognito,
      setDraft,
      setFocus,
      addFiles,
      attachBytes,
      dropAttachments,
      addPastedText,
      removeAttachment,
      clearComposer,
      clearContext: () => setContext(null),
      receive,
      showDoc: setOpenDoc,
      setScope: setScopeBoth,
      followScope,
      clearScope: () => setScopeBoth({ kind: "none" }),
      canMark: !!markFolder && markFolder.dir === (scope.kind === "project" ? scope.dir : null) && markFolder.canMark,
      projectFiles: markFolder?.files ?? [],
      projectIsWorkspace: markFolder?.workspace ?? false,
      marking,
      markMyWork,
    }),
    [
      displayed, pending, busy, aiLive, mode, models, incognito, incognitoBlocked, offRecord, history, historyError, conversation, memories,
      memoryError, citedMemories, draft, pendingAttachments, attachError, chat, context, openDoc, artifacts, openArtifact, openVersion, setOpenArtifact, scope, hosted, focus, ask, stop, setMode,
      clear, newChat, resume, removeChat, pinChat, renameChat, refreshHistory, refreshMemories, memoryDraft, saveCurrentMemory,
      rememberMessage, acceptProposal, dismissProposal, setIncognito, setFocus, addFiles, attachBytes, dropAttachments, addPastedText, removeAttachment, clearComposer, receive,
      setScopeBoth, followScope, projects, projectsError, project, refreshProjects, enterProject, markFolder, marking, markMyWork,
    ],
  );
  return (
    <AssistantContext.Provider value={value}>
      <BusyContext.Provider value={busy}>{children}</BusyContext.Provider>
    </AssistantContext.Provider>
  );
}

// The artifacts as the chat's file keeps them: each version's turn is the index, among the answers
// with text, of the answer that lists it; a version no answer lists keeps its turn.
function withAnswerTurns(chat: readonly ChatMessage[], artifacts: readonly ArtifactRecord[]): ArtifactRecord[] {
  const turnOf = new Map<string, number>();
  let k = 0;
  for (const m of chat) {
    if (m.role !== "ai" || m.mark || m.text.trim() === "") continue;
    for (const r of m.artifacts ?? []) turnOf.set(`${r.id}:${r.version}`, k);
    k++;
  }
  return artifacts.map((a) => ({ ...a, versions: a.versions.map((v) => ({ ...v, turn: turnOf.get(`${a.id}:${v.n}`) ?? v.turn })) }));
}

// A resumed chat's answers list the artifact versions they made, by each version's turn.
function attachArtifacts(messages: ChatMessage[], artifacts: readonly ArtifactRecord[]): void {
  const answers = messages.filter((m): m is AiMessage => m.role === "ai");
  for (const a of artifacts)
    for (const v of a.versions) {
      const m = answers[v.turn];
      if (m) m.artifacts = [...(m.artifacts ?? []).filter((r) => r.id !== a.id), { id: a.id, version: v.n }];
    }
}

function countAttachments(chat: readonly ChatMessage[]): number {
  return chat.reduce((n, m) => n + (m.role === "user" ? (m.attachments?.length ?? 0) : 0), 0);
}

// An answer as shown: memory tags out, the notes it cites kept aside, citation positions moved.
function shown(m: AiMessage, memories: readonly SavedMemory[]): AiMessage {
  const stripped = stripMemoryTags(m.text);
  const cited = citedMemoryIds([m.text], memories.map((n) => n.id));
  const out: AiMessage = { ...m, text: stripped.text, cited };
  if (m.citations) out.citations = m.citations.map((c) => ({ ...c, at: stripped.at(c.at) }));
  return out;
}

// The earlier questions and answers as the request carries them, with each question's files.
async function turnsOfChat(chat: readonly ChatMessage[]): Promise<TurnMessage[]> {
  const out: TurnMessage[] = [];
  for (const m of chat) {
    if (m.role === "ai") {
      if (m.mark) continue;
      const text = stripText(m.text);
      if (text.trim() !== "") out.push({ role: "assistant", content: text });
    } else if (m.role === "user") out.push(await questionMessage(m.text, m.attachments ?? [], m.context ?? null));
  }
  return out;
}

async function questionMessage(text: string, attachments: readonly ChatAttachment[], context: PageContext | null): Promise<TurnMessage> {
  const parts = [];
  const page = context ? pageContextPart(context) : null;
  if (page) parts.push(page);
  for (const a of attachments) {
    const part = await toRequestPart(a);
    if (part) parts.push(part);
  }
  return parts.length > 0 ? { role: "user", content: text, attachments: parts } : { role: "user", content: text };
}
