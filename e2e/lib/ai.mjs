// Stand-ins for the four AI providers (Anthropic Messages, OpenAI and xAI Responses, Gemini
// streamGenerateContent) and for the maker's hosted allowance (/v1/ai/allowance, /v1/ai/request and
// the /v1/ai/messages proxy), over one loopback HTTPS server from pki.mjs.
//
//   const ai = aiProviders({ keys: { anthropic: KEY }, token: TOKEN });
//   const host = await standInFor({ ai });          // or: await aiStandIn({ keys: ... })
//   app = await launch({ env: host.env });
//   ai.script("openai", { toolCalls: [{ name: "search_notes", input: { query: "mitosis" } }] });
//   ... ai.requests.at(-1) is { route, model, tools, headers, body, closed }
//
// Each chat request is answered with the next reply scripted for its route, else with a plain text
// reply ("Hello there"). A reply is one of:
//   { text, thinking, toolCalls: [{ id?, name, input }], refusal: true, chunk: n }  a streamed answer in
//       the route's own event shapes (the model refusing with `refusal`; `chunk` writes it in pieces
//       of n bytes that split events anywhere)
//   { usage: { costMicros, remainingMicros } }                                      on the hosted route, a
//       usage report after the message starts
//   { status: 413, message?, code? }  a refused request, its body in the route's own error shape
//   { events: [[name, data], ...] }   exactly these events (a null name: a data-only event)
//   { hangUp: n }                     n events of the reply, then the connection is cut
//   { hang: n }                       n events, then nothing until the client goes away (the
//                                     request's `closed` turns true then)
// A request whose key (or, on the hosted route, bearer token) is not the configured one gets the
// route's own refusal of a bad key, and uses up no script.
import { standInFor } from "./pki.mjs";

export const AI_HOSTS = {
  anthropic: "api.anthropic.com",
  openai: "api.openai.com",
  gemini: "generativelanguage.googleapis.com",
  xai: "api.x.ai",
  hosted: "api.tuvora.marvosten.com",
};

const DEFAULT_REPLY = { text: ["Hello ", "there"] };

const DEFAULT_ALLOWANCE = {
  enabled: true,
  model: "claude-haiku-5",
  maxTokens: 1024,
  maxBodyBytes: 100000,
  budgetMicros: 2000000,
  spentMicros: 0,
  remainingMicros: 2000000,
  blocked: null,
  request: "approved",
  requestAgainAt: null,
};

// One server-sent event as the providers write it; without a name only its data line.
export function sse(event, data) {
  const line = `data: ${JSON.stringify(data)}\n\n`;
  return event ? `event: ${event}\n${line}` : line;
}

const texts = (text) => (text === undefined ? [] : Array.isArray(text) ? text : [text]);
const pieces = (s, n = 12) => {
  const out = [];
  for (let i = 0; i < s.length; i += n) out.push(s.slice(i, i + n));
  return out.length ? out : [""];
};
const callId = (route, call, i) => call.id ?? (route === "openai" || route === "xai" ? `call_e2e_${i}` : `toolu_e2e_${i}`);

// Anthropic's Messages stream (also the hosted proxy's, which adds its usage report).
function anthropicEvents(reply, model, route) {
  const ev = [];
  const message = { id: "msg_e2e", type: "message", role: "assistant", model, content: [], stop_reason: null,
    stop_sequence: null, usage: { input_tokens: 12, output_tokens: 1 } };
  ev.push(["message_start", { type: "message_start", message }]);
  if (route === "hosted" && reply.usage) ev.push(["tuvora_usage", reply.usage]);
  let index = 0;
  if (reply.thinking !== undefined) {
    ev.push(["content_block_start", { type: "content_block_start", index, content_block: { type: "thinking", thinking: "", signature: "" } }]);
    for (const t of texts(reply.thinking)) ev.push(["content_block_delta", { type: "content_block_delta", index, delta: { type: "thinking_delta", thinking: t } }]);
    ev.push(["content_block_delta", { type: "content_block_delta", index, delta: { type: "signature_delta", signature: "c2lnbmF0dXJl" } }]);
    ev.push(["content_block_stop", { type: "content_block_stop", index }]);
    index++;
  }
  if (reply.text !== undefined || !reply.toolCalls) {
    ev.push(["content_block_start", { type: "content_block_start", index, content_block: { type: "text", text: "" } }]);
    for (const t of texts(reply.text)) ev.push(["content_block_delta", { type: "content_block_delta", index, delta: { type: "text_delta", text: t } }]);
    ev.push(["content_block_stop", { type: "content_block_stop", index }]);
    index++;
  }
  (reply.toolCalls ?? []).forEach((call, i) => {
    ev.push(["content_block_start", { type: "content_block_start", index, content_block: { type: "tool_use", id: callId(route, call, i), name: call.name, input: {} } }]);
    for (const part of pieces(JSON.stringify(call.input ?? {}))) {
      ev.push(["content_block_delta", { type: "content_block_delta", index, delta: { type: "input_json_delta", partial_json: part } }]);
    }
    ev.push(["content_block_stop", { type: "content_block_stop", index }]);
    index++;
  });
  const stop = reply.refusal ? "refusal" : reply.toolCalls?.length ? "tool_use" : "end_turn";
  ev.push(["message_delta", { type: "message_delta", delta: { stop_reason: stop, stop_sequence: null }, usage: { output_tokens: 9 } }]);
  ev.push(["message_stop", { type: "message_stop" }]);
  return ev;
}

// The Responses stream of OpenAI and xAI.
function responsesEvents(reply, model, route) {
  const ev = [];
  let seq = 0;
  const push = (type, fields) => ev.push([type, { type, sequence_number: seq++, ...fields }]);
  const response = (status, output) => ({ id: "resp_e2e", object: "response", status, model, output });
  const output = [];
  push("response.created", { response: response("in_progress", []) });
  push("response.in_progress", { response: response("in_progress", []) });
  if (reply.thinking !== undefined) {
    const n = output.length;
    const item = { id: `rs_${n}`, type: "reasoning", summary: [] };
    push("response.output_item.added", { output_index: n, item });
    for (const t of texts(reply.thinking)) {
      push("response.reasoning_summary_text.delta", { item_id: item.id, output_index: n, summary_index: 0, delta: t });
    }
    const done = { ...item, encrypted_content: "gAAAAE2E", summary: [{ type: "summary_text", text: texts(reply.thinking).join("") }] };
    push("response.output_item.done", { output_index: n, item: done });
    output.push(done);
  }
  if (reply.text !== undefined || !reply.toolCalls) {
    const n = output.length;
    const kind = reply.refusal ? "refusal" : "output_text";
    const item = { id: `msg_${n}`, type: "message", status: "in_progress", content: [], role: "assistant" };
    const all = texts(reply.text).join("");
    push("response.output_item.added", { output_index: n, item });
    push("response.content_part.added", { item_id: item.id, output_index: n, content_index: 0, part: { type: kind, text: "" } });
    for (const t of texts(reply.text)) push(`response.${kind}.delta`, { item_id: item.id, output_index: n, content_index: 0, delta: t });
    push(`response.${kind}.done`, { item_id: item.id, output_index: n, content_index: 0, [kind === "refusal" ? "refusal" : "text"]: all });
    const part = kind === "refusal" ? { type: "refusal", refusal: all } : { type: "output_text", annotations: [], text: all };
    push("response.content_part.done", { item_id: item.id, output_index: n, content_index: 0, part });
    const done = { ...item, status: "completed", content: [part] };
    push("response.output_item.done", { output_index: n, item: done });
    output.push(done);
  }
  (reply.toolCalls ?? []).forEach((call, i) => {
    const n = output.length;
    const args = JSON.stringify(call.input ?? {});
    const item = { id: `fc_${n}`, type: "function_call", status: "in_progress", arguments: "", call_id: callId(route, call, i), name: call.name };
    push("response.output_item.added", { output_index: n, item });
    for (const part of pieces(args)) push("response.function_call_arguments.delta", { item_id: item.id, output_index: n, delta: part });
    push("response.function_call_arguments.done", { item_id: item.id, output_index: n, arguments: args });
    const done = { ...item, status: "completed", arguments: args };
    push("response.output_item.done", { output_index: n, item: done });
    output.push(done);
  });
  push("response.completed", { response: { ...response("completed", output), usage: { input_tokens: 12, output_tokens: 9 } } });
  return ev;
}

// Gemini's streamGenerateContent with alt=sse: data-only events, one candidate each.
function geminiEvents(reply, model) {
  const chunk = (parts, extra = {}) => [null, {
    candidates: [{ content: { parts, role: "model" }, index: 0, ...extra }],
    modelVersion: model,
    responseId: "e2e-response",
  }];
  const ev = [];
  for (const t of texts(reply.thinking)) ev.push(chunk([{ text: t, thought: true }]));
  if (!reply.refusal) for (const t of texts(reply.text)) ev.push(chunk([{ text: t }]));
  const calls = (reply.toolCalls ?? []).map((call) => {
    const functionCall = { name: call.name, args: call.input ?? {} };
    if (call.id) functionCall.id = call.id;
    return { functionCall };
  });
  const finishReason = reply.refusal ? "SAFETY" : "STOP";
  const last = chunk(calls, { finishReason });
  last[1].usageMetadata = { promptTokenCount: 12, candidatesTokenCount: 9, totalTokenCount: 21 };
  ev.push(last);
  return ev;
}

// The events of a streamed reply on `route`, as [name, data] pairs (a null name: data only).
export function replyEvents(route, reply = DEFAULT_REPLY, model = "e2e-model") {
  if (reply.events) return reply.events;
  switch (route) {
    case "openai":
    case "xai":
      return responsesEvents(reply, model, route);
    case "gemini":
      return geminiEvents(reply, model);
    default:
      return anthropicEvents(reply, model, route);
  }
}

// A refused request's body in the route's own error shape.
export function refusalBody(route, { status, message, code } = {}) {
  const words = message ?? (status === 413 ? "Request exceeds the maximum allowed number of bytes." : `Refused (${status})`);
  switch (route) {
    case "anthropic": {
      const types = { 400: "invalid_request_error", 401: "authentication_error", 403: "permission_error",
        404: "not_found_error", 413: "request_too_large", 429: "rate_limit_error", 529: "overloaded_error" };
      return { type: "error", error: { type: code ?? types[status] ?? "api_error", message: words } };
    }
    case "openai": {
      const types = { 401: "invalid_request_error", 429: "insufficient_quota" };
      return { error: { message: words, type: types[status] ?? "invalid_request_error", param: null, code: code ?? null } };
    }
    case "gemini": {
      const statuses = { 400: "INVALID_ARGUMENT", 401: "UNAUTHENTICATED", 403: "PERMISSION_DENIED", 413: "INVALID_ARGUMENT",
        429: "RESOURCE_EXHAUSTED", 503: "UNAVAILABLE" };
      const error = { code: status, message: words, status: statuses[status] ?? "INTERNAL" };
      if (code) error.details = [{ "@type": "type.googleapis.com/google.rpc.ErrorInfo", reason: code, domain: "googleapis.com" }];
      return { error };
    }
    case "xai":
      return { code: code ?? "Client specified an invalid argument", error: words };
    default:
      return { error: code ?? (status === 413 ? "trial_too_large" : "unavailable") };
  }
}

// A bad key, as each provider refuses it.
const BAD_KEY = {
  anthropic: { status: 401, message: "invalid x-api-key" },
  openai: { status: 401, message: "Incorrect API key provided: sk-e2e***", code: "invalid_api_key" },
  gemini: { status: 400, message: "API key not valid. Please pass a valid API key.", code: "API_KEY_INVALID" },
  xai: { status: 400, message: "Incorrect API key provided: xa***" },
  hosted: { status: 401, code: "not_signed_in" },
};

// The models list of each provider's key check, in its own shape.
function modelsBody(route, ids) {
  if (route === "gemini") {
    return { models: ids.map((id) => ({ name: `models/${id}`, supportedGenerationMethods: ["generateContent", "countTokens"] })) };
  }
  if (route === "anthropic") return { data: ids.map((id) => ({ type: "model", id })), has_more: false };
  return { object: "list", data: ids.map((id) => ({ id, object: "model" })) };
}

// Which route a request is for, with the model its URL names (Gemini's only).
function routeOf(req) {
  const host = (req.headers.host ?? "").replace(/:\d+$/, "");
  const path = req.url.split("?")[0];
  if (host === AI_HOSTS.anthropic && path === "/v1/messages") return { route: "anthropic", kind: "chat" };
  if (host === AI_HOSTS.openai && path === "/v1/responses") return { route: "openai", kind: "chat" };
  if (host === AI_HOSTS.xai && path === "/v1/responses") return { route: "xai", kind: "chat" };
  const gemini = /^\/v1beta\/models\/([^/:]+):streamGenerateContent$/.exec(path);
  if (host === AI_HOSTS.gemini && gemini) return { route: "gemini", kind: "chat", model: decodeURIComponent(gemini[1]) };
  if (host === AI_HOSTS.hosted && path === "/v1/ai/messages") return { route: "hosted", kind: "chat" };
  if (host === AI_HOSTS.hosted && path === "/v1/ai/allowance") return { route: "hosted", kind: "allowance" };
  if (host === AI_HOSTS.hosted && path === "/v1/ai/request") return { route: "hosted", kind: "request" };
  if (host === AI_HOSTS.gemini && path === "/v1beta/models") return { route: "gemini", kind: "models" };
  for (const route of ["anthropic", "openai", "xai"]) {
    if (host === AI_HOSTS[route] && path === "/v1/models") return { route, kind: "models" };
  }
  return null;
}

// The key or token a request carries for its route.
function credentialOf(route, headers) {
  if (route === "anthropic") return headers["x-api-key"];
  if (route === "gemini") return headers["x-goog-api-key"];
  const auth = headers.authorization ?? "";
  return auth.startsWith("Bearer ") ? auth.slice(7) : undefined;
}

// The names of the tools a chat request offers, whatever the provider's shape.
function toolNames(route, body) {
  const tools = Array.isArray(body?.tools) ? body.tools : [];
  if (route === "gemini") return tools.flatMap((t) => (t.functionDeclarations ?? []).map((f) => f.name));
  return tools.map((t) => t.name);
}

function json(res, status, body) {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(body));
}

// The AI routes as one part for standInFor. `keys` holds the key each provider accepts (any key when
// a provider has none), `token` the bearer token of the hosted route (any when absent), `models` the
// model ids each key check lists, `allowance` fields over the default allowance record and `access`
// the answer to a request for access.
export function aiProviders({ keys = {}, token, models = {}, allowance = {}, access = "requested" } = {}) {
  const scripts = new Map();
  const requests = [];
  const part = {
    hosts: Object.values(AI_HOSTS),
    requests,
    allowance: { ...DEFAULT_ALLOWANCE, ...allowance },
    access,
    // Queues replies for the next chat requests of `route`.
    script(route, ...replies) {
      if (!AI_HOSTS[route]) throw new Error(`no AI route ${route}`);
      scripts.set(route, [...(scripts.get(route) ?? []), ...replies]);
    },
    // Drops the replies still queued for `route` (a voice call asks as often as it hears, so how
    // many of its replies were used is not known).
    clear(route) {
      scripts.delete(route);
    },
    // The chat requests of one route.
    of(route) {
      return requests.filter((r) => r.route === route);
    },
    handle(req, res, text) {
      const target = routeOf(req);
      if (!target) return false;
      const { route, kind } = target;
      const wanted = route === "hosted" ? token : keys[route];
      const given = credentialOf(route, req.headers);
      const admitted = given !== undefined && given !== "" && (wanted === undefined || given === wanted);

      if (kind === "models") {
        if (!admitted) {
          const bad = BAD_KEY[route];
          return json(res, bad.status, refusalBody(route, bad)), true;
        }
        return json(res, 200, modelsBody(route, models[route] ?? [])), true;
      }
      if (kind === "allowance") return json(res, admitted ? 200 : 401, admitted ? part.allowance : { error: "not_signed_in" }), true;
      if (kind === "request") return json(res, admitted ? 200 : 401, admitted ? { request: part.access } : { error: "not_signed_in" }), true;

      let body = null;
      try {
        body = JSON.parse(text);
      } catch {}
      const record = {
        route,
        model: target.model ?? body?.model ?? null,
        tools: toolNames(route, body),
        headers: req.headers,
        url: req.url,
        body,
        closed: false,
      };
      requests.push(record);
      res.on("close", () => (record.closed = true));
      if (!admitted) {
        const bad = BAD_KEY[route];
        return json(res, bad.status, refusalBody(route, bad)), true;
      }
      const queue = scripts.get(route) ?? [];
      const reply = queue.length ? queue.shift() : DEFAULT_REPLY;
      record.reply = reply;
      if (reply.status) return json(res, reply.status, refusalBody(route, reply)), true;

      const events = replyEvents(route, reply, record.model ?? "e2e-model");
      const cut = reply.hangUp ?? reply.hang;
      const sent = cut === undefined ? events : events.slice(0, cut);
      const stream = sent.map(([name, data]) => sse(name, data)).join("");
      res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
      const step = reply.chunk ?? stream.length;
      for (let i = 0; i < stream.length; i += step) res.write(stream.slice(i, i + step));
      if (reply.hangUp !== undefined) {
        // Closed once what was written has gone out, without ending the chunked body: a dropped
        // connection as the client sees it.
        res.socket?.end();
      } else if (reply.hang === undefined) {
        res.end();
      }
      return true;
    },
  };
  return part;
}

// A stand-in for the AI routes alone; the part is at `.ai`.
export function aiStandIn(options) {
  return standInFor({ ai: aiProviders(options) });
}

// The program with the AI stand-in for Anthropic and `key` stored in the keyring, which the file holds
// until `close` (see holdSecret): { app, host, main, close }. `main` is the main window's handle.
// `parts` are further stand-in parts served beside the AI routes (standInFor), such as voice.mjs's
// `voicePack()`; they are on `host` under their names.
export async function launchWithKey({ key, display, home, env = {}, parts = {} }) {
  // The harness wants a program to drive; the stand-in alone is also used without one.
  const { holdSecret, launch, makeHome } = await import("./harness.mjs");
  const release = await holdSecret("anthropic_api_key");
  let host;
  let app;
  try {
    host = await standInFor({ ai: aiProviders({ keys: { anthropic: key } }), ...parts });
    app = await launch({ home: home ?? makeHome(), display, env: { ...host.env, ...env } });
    const main = await app.session.windowHandle();
    await app.invoke("secret_set", { key: "anthropic_api_key", value: key });
    const close = async () => {
      await app.session.switchTo(main).catch(() => {});
      await app.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
      await app.stop();
      await host.close();
      release();
    };
    return { app, host, main, close };
  } catch (e) {
    await app?.stop().catch(() => {});
    await host?.close().catch(() => {});
    release();
    throw e;
  }
}

// Waits until the page has its AI layer and the launch animation is over.
export async function aiReady(app) {
  const { waitFor } = await import("./harness.mjs");
  return waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant && !document.querySelector('.launch-overlay')"), { what: "the interface with its AI layer" });
}
