// One chat turn: the route and model, the request body with its system prompt, tools, context and
// fenced material sized to the route, and the loop of up to 12 request rounds that runs the tools
// the model calls and sends their results back.
import { courseServices, readSettings, timeZone, timeZoneCity } from "../../frame";
import { isDesktop, secretExists } from "../../shell";
import { providerAdapter } from "../adapters";
import { isObject, type JsonObject } from "../json";
import { loadProvidersStatus } from "../providers";
import { attachmentNotes, modelFor, providerAbilities, providerMakers } from "../registry";
import { accessMessages, checkTrialBody, readAiRoute, trialPolicy, type AiRoute, type TrialPolicy } from "../route";
import { streamChat } from "../stream";
import type { AnthropicRequest, ChatMessage, ContentBlock, ProviderId, ToolDefinition } from "../types";
import { shrinkImage } from "./attachments";
import { PROPOSAL_TOOL_KIND } from "./definitions";
import { DataFence } from "./fence";
import type { Mode } from "./mode";
import { contextText, systemPrompt } from "./prompt";
import { parseProposal } from "./proposals";
import type { AttachmentPart, Citation, TurnEvent, TurnRequest, TurnResult } from "./request";
import { scopeText as buildScopeText } from "./scope";
import { turnServices, type ArtifactEntry } from "./services";
import { chooseTools, isToolFailure, runTool } from "./tools";
import { AssistantError, assistantError, DESKTOP_ONLY, NO_AI_KEY } from "./wording";

export const MAX_ROUNDS = 12;
export const TOO_MANY_STEPS = "That needed too many steps. Try a narrower question.";
export const REFUSED_TEXT = "I can't help with that one.";
export const FALLBACK_BETA = "server-side-fallback-2026-07-01";

const MODES = {
  quick: { model: "claude-sonnet-5", effort: "low", maxTokens: 16000 },
  deep: { model: "claude-opus-5", effort: "high", maxTokens: 64000 },
} as const;

const IMAGE_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp"];
const MAX_IMAGE_B64 = 7_000_000;
const OWN_LIMIT: Record<ProviderId, number> = { anthropic: 33_554_432, openai: 33_554_432, gemini: 20_971_520, xai: 20_971_520 };

interface Route {
  kind: "trial" | "own_key";
  provider: ProviderId;
  picked: string | null;
  policy: TrialPolicy | null;
}

// Step 1: the student's own key when a provider is active, else the hosted route, else a refusal.
async function chooseRoute(given: AiRoute | null | undefined): Promise<Route> {
  const status = await loadProvidersStatus().catch(() => null);
  if (status?.active) {
    const picked = status.providers.find((p) => p.id === status.active)?.model ?? null;
    return { kind: "own_key", provider: status.active, picked, policy: null };
  }
  if (!status && (await secretExists("anthropic_api_key").catch(() => false)))
    return { kind: "own_key", provider: "anthropic", picked: null, policy: null };
  const route = given?.kind === "trial" ? given : await readAiRoute();
  if (route.kind !== "trial") throw new AssistantError(NO_AI_KEY, 400);
  return { kind: "trial", provider: "anthropic", picked: null, policy: trialPolicy(route.trial) };
}

export interface Assembled {
  body: AnthropicRequest;
  betas: string[];
  trace: [string, string, string][];
  documents: { name: string; unit: string | null; week: number | null; page: number | null }[];
  model: string;
  mode: Mode;
  tools: ToolDefinition[];
}

export interface AssemblyInputs {
  route: Route;
  mode: Mode;
  settings: { quickModel?: string | null; deepModel?: string | null };
  hasCanvas: boolean;
  hasNotes: boolean;
  world: { own: boolean; classes: boolean };
  scopeText: string | null;
  now: Date;
  zone: string;
}

const title = (fence: DataFence, name: string) => fence.inline(name, 120) || "Attachment";

function sourceCleanMessages(messages: ChatMessage[]): ChatMessage[] {
  const out: ChatMessage[] = [];
  for (const m of messages) {
    if (m.role !== "user" && m.role !== "assistant") continue;
    if (typeof m.content === "string") {
      if (m.content.trim() !== "") out.push({ role: m.role, content: m.content });
      continue;
    }
    if (!Array.isArray(m.content)) continue;
    const blocks = m.content.map(validBlock).filter((b): b is ContentBlock => b !== null);
    if (blocks.length > 0) out.push({ role: m.role, content: blocks });
  }
  return out;
}

function cacheMark(v: unknown): JsonObject | null {
  if (!isObject(v) || v.type !== "ephemeral") return null;
  return v.ttl === "5m" || v.ttl === "1h" ? { type: "ephemeral", ttl: v.ttl } : { type: "ephemeral" };
}

// Step 9: only blocks the providers accept travel; tool traffic of earlier rounds passes unchanged.
function validBlock(b: ContentBlock): ContentBlock | null {
  if (!isObject(b) || typeof b.type !== "string") return null;
  if (b.type === "text") return typeof b.text === "string" && b.text.trim() !== "" ? b : null;
  if (b.type === "image") {
    const s = isObject(b.source) ? b.source : {};
    const ok = s.type === "base64" && IMAGE_TYPES.includes(String(s.media_type)) && typeof s.data === "string" && s.data.length >= 1 && s.data.length <= MAX_IMAGE_B64;
    return ok ? { type: "image", source: { type: "base64", media_type: s.media_type, data: s.data } } : null;
  }
  if (b.type === "document") {
    const s = isObject(b.source) ? b.source : {};
    const pdf = s.type === "base64" && s.media_type === "application/pdf" && typeof s.data === "string";
    const text = s.type === "text" && s.media_type === "text/plain" && typeof s.data === "string";
    if (!pdf && !text) return null;
    const out: ContentBlock = { type: "document", source: { type: s.type, media_type: s.media_type, data: s.data } };
    if (typeof b.title === "string") out.title = b.title;
    const mark = cacheMark(b.cache_control);
    if (mark) out.cache_control = mark;
    if (isObject(b.citations) && typeof b.citations.enabled === "boolean") out.citations = { enabled: b.citations.enabled };
    return out;
  }
  return b;
}

function scannedPdfMessage(route: Route): AssistantError {
  if (route.kind === "trial")
    return new AssistantError("A scanned PDF has no text for Tuvora access to send. Remove it, or add your own key to send it as pages.", 413, "trial_too_large");
  const who = route.provider === "xai" ? "Grok" : "this provider";
  return new AssistantError(`A scanned PDF has no text, and ${who} can't read PDF pages. Remove it, or switch to Claude, OpenAI or Gemini in Settings.`, 413);
}

async function attachmentBlocks(
  parts: readonly AttachmentPart[],
  route: Route,
  fence: DataFence,
  documents: Assembled["documents"],
  trace: Assembled["trace"],
): Promise<ContentBlock[]> {
  const blocks: ContentBlock[] = [];
  const pages = route.kind === "own_key" && providerAbilities[route.provider].pdf === "pages";
  const cites = route.kind === "own_key" && providerAbilities[route.provider].citations;
  for (const a of parts) {
    if (a.kind === "image") {
      if (!a.base64 || !IMAGE_TYPES.includes(a.mediaType)) continue;
      let image = { media_type: a.mediaType, data: a.base64 };
      if (route.policy) image = await shrinkForTrial(image, route.policy);
      blocks.push({ type: "image", source: { type: "base64", ...image } });
      continue;
    }
    let block: ContentBlock;
    if (a.kind === "pdf" && pages) {
      if (!a.base64) continue;
      block = { type: "document", source: { type: "base64", media_type: "application/pdf", data: a.base64 }, title: title(fence, a.name) };
    } else {
      const data = fence.block(`ATTACHMENT ${title(fence, a.name)}`, a.text ?? "");
      if (data === "") {
        if (a.kind === "pdf") throw scannedPdfMessage(route);
        continue;
      }
      block = { type: "document", source: { type: "text", media_type: "text/plain", data }, title: title(fence, a.name) };
      if (a.kind === "pdf" && route.kind === "own_key") trace.push(["attachment", a.name, attachmentNotes.pdfAsText(route.provider)]);
    }
    documents.push({ name: a.name, unit: a.source.unit, week: a.source.week, page: a.source.page });
    if (cites) block.citations = { enabled: true };
    blocks.push(block);
  }
  return blocks;
}

async function shrinkForTrial(image: { media_type: string; data: string }, policy: TrialPolicy) {
  try {
    return await shrinkImage(image, { maxEdge: policy.imageMaxEdge, maxBase64: policy.imageMaxBase64Bytes });
  } catch {
    throw new AssistantError(accessMessages.trial_too_large!, 413, "trial_too_large");
  }
}

function base64Total(v: unknown): number {
  let n = 0;
  const walk = (x: unknown) => {
    if (Array.isArray(x)) x.forEach(walk);
    else if (isObject(x)) {
      if (x.type === "base64" && typeof x.data === "string") n += x.data.length;
      Object.values(x).forEach(walk);
    }
  };
  walk(v);
  return n;
}

// Steps 2 to 14: the request body of the first round.
export async function buildTurnRequest(request: TurnRequest, inputs: AssemblyInputs): Promise<Assembled> {
  const { route } = inputs;
  const mode: Mode = route.kind === "trial" ? "quick" : inputs.mode;
  const row = MODES[mode];
  let model: string;
  if (route.provider === "anthropic") model = (mode === "deep" ? inputs.settings.deepModel : inputs.settings.quickModel) || row.model;
  else model = modelFor(route.provider, mode, route.picked);
  if (route.policy) model = route.policy.model;
  const fence = new DataFence(request.fence && request.fence.length >= 8 ? request.fence : undefined);
  const city = timeZoneCity(inputs.zone);
  const tools = chooseTools(inputs.hasCanvas, inputs.hasNotes, request.scope, { world: inputs.world, artifacts: request.artifacts ?? null, city });
  const university = courseServices().university();
  const first = courseServices().universities()[0];
  const system = systemPrompt({
    university: university ? { ...university, isDefault: first !== undefined && first.id === university.id } : null,
    hasCanvas: inputs.hasCanvas,
    hasNotes: inputs.hasNotes,
    world: inputs.world,
    city,
    rules: request.rules ?? [],
    tools,
    instructions: request.instructions,
    scope: request.scope,
    scopeText: inputs.scopeText,
  });
  const artifactBlock =
    request.artifacts && request.artifactText && request.artifactText.trim() !== "" ? fence.block("ARTIFACTS", request.artifactText) : "";
  const context = contextText({
    now: inputs.now,
    zone: inputs.zone,
    city,
    decisions: request.decisions,
    focus: request.focus,
    hasNotes: inputs.hasNotes,
    hasCanvas: inputs.hasCanvas,
    voice: request.voice === true,
    withArtifacts: !!request.artifacts,
    // Any window's text can reach the screen description, and a page on screen could carry
    // instructions: it is outside material like a transcript, so it goes inside this request's fence.
    point: request.point
      ? { context: [fence.explain("The block below is the student's screen as read from the window under their pointer."), fence.block("SCREEN", request.point.context)].join("\n") }
      : null,
    pointInstructions: turnServices().pointInstructions,
    artifactBlock,
  });

  const body: AnthropicRequest = {
    model,
    max_tokens: route.policy ? Math.min(row.maxTokens, route.policy.maxTokens) : row.maxTokens,
    system: [{ type: "text", text: system, cache_control: { type: "ephemeral" } }],
    messages: [],
    output_config: { effort: row.effort },
  };
  if (mode === "deep") body.thinking = { type: "adaptive", display: "summarized" };
  if (tools.length > 0) body.tools = tools;
  const betas: string[] = [];
  if (route.kind === "own_key" && route.provider === "anthropic" && model === "claude-opus-5") {
    body.fallbacks = "default";
    betas.push(FALLBACK_BETA);
  }

  const trace: Assembled["trace"] = [];
  const documents: Assembled["documents"] = [];
  const messages: ChatMessage[] = [];
  for (const m of request.messages) {
    const own = typeof m.content === "string" ? (m.content.trim() === "" ? [] : [{ type: "text", text: m.content }]) : m.content;
    const extra = m.role === "user" && m.attachments ? await attachmentBlocks(m.attachments, route, fence, documents, trace) : [];
    messages.push({ role: m.role, content: extra.length === 0 && typeof m.content === "string" ? m.content : [...extra, ...own] });
  }
  const clean = sourceCleanMessages(messages);
  if (clean.length === 0 || clean[0]!.role !== "user") throw new AssistantError("Send at least one message", 400);
  const last = clean[clean.length - 1]!;
  if (last.role === "user") {
    let blocks: ContentBlock[] = typeof last.content === "string" ? [{ type: "text", text: last.content }] : [...last.content];
    const at = blocks.findIndex((b) => b.type === "text");
    blocks.splice(at < 0 ? blocks.length : at, 0, { type: "text", text: context });
    let pictures = (request.images ?? [])
      .slice(0, 4)
      .filter((i) => IMAGE_TYPES.includes(i.media_type) && typeof i.data === "string" && i.data.length >= 1 && i.data.length <= MAX_IMAGE_B64);
    if (route.policy) {
      const policy = route.policy;
      pictures = await Promise.all(pictures.map((p) => shrinkForTrial(p, policy)));
    }
    blocks = [...pictures.map((p) => ({ type: "image", source: { type: "base64", media_type: p.media_type, data: p.data } })), ...blocks];
    last.content = blocks;
  }

  if (route.kind === "own_key" && route.provider !== "anthropic") {
    const readable = providerAbilities[route.provider].images;
    let converted = 0;
    for (const m of clean) {
      if (typeof m.content === "string") continue;
      for (let i = 0; i < m.content.length; i++) {
        const b = m.content[i]!;
        const s = isObject(b.source) ? b.source : null;
        if (b.type !== "image" || !s || readable.includes(String(s.media_type))) continue;
        try {
          const jpeg = await shrinkImage({ media_type: String(s.media_type), data: String(s.data) }, { maxEdge: 4096, maxBase64: MAX_IMAGE_B64 });
          m.content[i] = { type: "image", source: { type: "base64", ...jpeg } };
          converted++;
        } catch {
          const who = route.provider === "xai" ? "Grok" : providerMakers[route.provider];
          throw new AssistantError(`${who} can't read that image type, and Tuvora couldn't convert it. Use a PNG or JPEG.`, 415);
        }
      }
    }
    if (converted > 0) trace.push(["attachment", `${converted} image${converted === 1 ? "" : "s"}`, attachmentNotes.imageAsJpeg(route.provider)]);
  }

  markLastMedia(clean);
  body.messages = clean;

  if (route.kind === "own_key") {
    const limit = OWN_LIMIT[route.provider];
    if (base64Total(clean) > limit)
      throw new AssistantError(
        route.provider === "anthropic"
          ? "Those attachments are more than one request can carry (32 MB). Remove one and ask again."
          : `Those attachments are more than one request to ${providerMakers[route.provider]} can carry. Remove one and ask again.`,
        413,
      );
  }
  return { body, betas, trace, documents, model, mode, tools };
}

// Step 13: the last document or picture carries the cache mark.
function markLastMedia(messages: ChatMessage[]): void {
  for (let i = messages.length - 1; i >= 0; i--) {
    const content = messages[i]!.content;
    if (typeof content === "string") continue;
    for (let j = content.length - 1; j >= 0; j--) {
      const b = content[j]!;
      if (b.type === "document" || b.type === "image") {
        b.cache_control = { type: "ephemeral" };
        return;
      }
    }
  }
}

function hostedCheck(body: AnthropicRequest, betas: string[], policy: TrialPolicy): void {
  const problems = checkTrialBody(body as Record<string, unknown>, betas, policy);
  if (problems.length === 0) return;
  const code = problems.some((p) => p.code === "trial_too_large") ? "trial_too_large" : problems[0]!.code;
  throw new AssistantError(accessMessages[code]!, 413, code);
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The request was aborted", "AbortError");
}

// The turn with its tool loop.
export async function runChatTurn(request: TurnRequest, onEvent: (event: TurnEvent) => void = () => {}, signal?: AbortSignal): Promise<TurnResult> {
  const route = await chooseRoute(request.route);
  const services = turnServices();
  const requested: Mode = request.mode === "deep" ? "deep" : "quick";
  const [settings, hasCanvas, hasNotes, scopeText] = await Promise.all([
    readSettings().catch(() => ({}) as { quickModel?: string; deepModel?: string }),
    secretExists("canvas_token").catch(() => false),
    services.notesFiles ? services.notesFiles.exists().catch(() => false) : Promise.resolve(false),
    request.scopeText !== undefined ? Promise.resolve(request.scopeText) : request.scope && request.scope.kind !== "none" ? buildScopeText(request.scope) : Promise.resolve(null),
  ]);
  const world = services.world ? await services.world(hasCanvas === true).catch(() => ({ own: false, classes: false })) : { own: false, classes: false };
  const assembled = await buildTurnRequest(request, {
    route,
    mode: requested,
    settings: settings as { quickModel?: string; deepModel?: string },
    hasCanvas: hasCanvas === true,
    hasNotes,
    world,
    scopeText,
    now: new Date(),
    zone: timeZone(),
  });
  return toolLoop(request, assembled, route, onEvent, signal);
}

async function toolLoop(request: TurnRequest, a: Assembled, route: Route, onEvent: (e: TurnEvent) => void, signal?: AbortSignal): Promise<TurnResult> {
  const { body, betas, trace, documents } = a;
  const via = route.kind === "trial" ? "trial" : route.provider === "anthropic" ? undefined : route.provider;
  const adapter = via && via !== "trial" ? providerAdapter(via, { deep: a.mode === "deep", model: a.model }) : undefined;
  const texts: string[] = [];
  let answer = "";
  const citations: Citation[] = [];
  const numbers = new Map<string, number>();
  let offered = false;
  let visualMade = false;
  const artifacts: ArtifactEntry[] = request.artifacts ? request.artifacts.map((x) => ({ ...x })) : [];
  const result = (text: string, model: string): TurnResult => ({
    text,
    trace,
    model,
    mode: a.mode,
    route: route.kind,
    provider: route.provider,
    citations,
  });
  onEvent({ type: "phase", phase: "thinking" });

  for (let round = 0; round < MAX_ROUNDS; round++) {
    if (route.policy) hostedCheck(body, betas, route.policy);
    let roundText = "";
    let roundStarted = false;
    const pending: { citation: Citation; at: number }[] = [];
    const placed: { citation: Citation; at: number }[] = [];
    const final = await streamChat(
      body,
      betas,
      (p) => {
        if (p.type === "text") {
          if (!roundStarted && texts.length > 0) onEvent({ type: "text", delta: "\n\n" });
          roundStarted = true;
          roundText += p.delta;
          onEvent({ type: "text", delta: p.delta });
        } else if (p.type === "thinking") onEvent({ type: "thinking", delta: p.delta });
        else if (p.type === "citation") {
          const c = mapCitation(p.citation, documents, numbers);
          if (c && !pending.some((x) => x.citation.n === c.n)) pending.push({ citation: c, at: 0 });
        } else if (p.type === "block_end") {
          for (const x of pending.splice(0)) {
            x.at = roundText.length;
            x.citation.at = x.at;
            placed.push(x);
            onEvent({ type: "cite", citation: x.citation });
          }
        }
      },
      signal,
      { via, adapter },
    );
    const trimmed = roundText.trim();
    if (trimmed !== "") {
      const offset = texts.length === 0 ? 0 : answer.length + 2;
      const lead = roundText.length - roundText.trimStart().length;
      for (const x of placed) {
        x.citation.at = offset + Math.min(Math.max(x.at - lead, 0), trimmed.length);
        citations.push(x.citation);
      }
      texts.push(trimmed);
      answer = texts.join("\n\n");
    }
    const model = final.model || a.model;
    if (final.stop_reason === "tool_use") {
      body.messages.push({ role: "assistant", content: final.content });
      const results: ContentBlock[] = [];
      for (const block of final.content) {
        if (block.type !== "tool_use") continue;
        if (signal?.aborted) throw abortReason(signal);
        const name = String(block.name ?? "");
        const input = isObject(block.input) ? block.input : {};
        const id = String(block.id ?? "");
        onEvent({ type: "tool", name });
        const arg = JSON.stringify(input).slice(0, 80);
        let content: string;
        let summary: string;
        let isError = false;
        const services = turnServices();
        if ((name === "create_artifact" || name === "update_artifact") && request.artifacts && services.artifacts) {
          try {
            const applied = services.artifacts.apply(name, input, artifacts);
            onEvent({ type: "artifact", op: applied.op, version: applied.artifact.version, operation: applied.operation });
            visualMade = true;
            summary = applied.op === "create" ? `made ${applied.artifact.id}: ${applied.artifact.title}` : `updated ${applied.artifact.id} to version ${applied.artifact.version}`;
            content = applied.confirmation;
          } catch (error) {
            const message = error instanceof Error ? error.message : String(error);
            summary = `error: ${message}`;
            content = `Error: ${message}`;
            isError = true;
          }
        } else if (name === "propose_visual" && (request.voice || visualMade)) {
          summary = request.voice ? "not offered in a call" : "a visual was already made";
          content = request.voice
            ? "The student is in a call. Make the picture now with create_artifact instead of offering it."
            : "You made a visual in this answer already. Do not offer another.";
          isError = true;
        } else {
          try {
            [content, summary] = await runTool(name, input, request.scope);
            if (PROPOSAL_TOOL_KIND[name]) {
              if (offered) {
                summary = "one proposal per turn, not offered";
                content = "You have already offered the student one thing this turn. Wait for their answer before offering another.";
              } else {
                offered = true;
                const proposal = parseProposal(id, name, input)!;
                onEvent({ type: "proposal", proposal });
              }
            }
          } catch (error) {
            if (!isToolFailure(error)) throw error;
            const message = error instanceof Error ? error.message : String(error);
            summary = `error: ${message}`;
            content = `Error: ${message}`;
            isError = true;
          }
        }
        trace.push([name, arg, summary]);
        onEvent({ type: "tool_done", name, arg, summary });
        const r: ContentBlock = { type: "tool_result", tool_use_id: id, content };
        if (isError) r.is_error = true;
        results.push(r);
      }
      body.messages.push({ role: "user", content: results });
      onEvent({ type: "phase", phase: "writing" });
      continue;
    }
    if (final.stop_reason === "pause_turn") {
      body.messages.push({ role: "assistant", content: final.content });
      continue;
    }
    const text = answer.trim() === "" && final.stop_reason === "refusal" ? REFUSED_TEXT : answer.trim();
    return result(text, model);
  }
  citations.length = 0;
  return result(TOO_MANY_STEPS, a.model);
}

function mapCitation(raw: JsonObject, documents: Assembled["documents"], numbers: Map<string, number>): Citation | null {
  const index = typeof raw.document_index === "number" ? raw.document_index : -1;
  const doc = documents[index];
  if (!doc) return null;
  const start = raw.start_page_number;
  const page = raw.type === "page_location" && typeof start === "number" && Number.isInteger(start) && start > 0 ? start : doc.page;
  const key = `${index}:${page ?? ""}`;
  let n = numbers.get(key);
  if (n === undefined) {
    n = numbers.size + 1;
    numbers.set(key, n);
  }
  const quote = String(raw.cited_text ?? "").replace(/\s+/g, " ").trim().slice(0, 300);
  return { n, title: doc.name, quote, page, unit: doc.unit, week: doc.week, at: 0 };
}

// The entry every caller uses: the turn, with every failure worded for the student (an abort's own
// reason passes through unchanged).
export async function askAssistant(request: TurnRequest, onEvent?: (event: TurnEvent) => void, signal?: AbortSignal): Promise<TurnResult> {
  if (!isDesktop()) throw new AssistantError(DESKTOP_ONLY, 400);
  try {
    return await runChatTurn(request, onEvent, signal);
  } catch (error) {
    if (signal?.aborted) throw error;
    throw assistantError(error);
  }
}

