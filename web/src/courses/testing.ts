import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { answerStoresFromMemory } from "../shell/testing";
import { clearCanvasCache } from "./canvas";

// A desktop page whose `canvas_request` is answered by routes keyed by API path. A route answers a
// body (status 200), or {status, body, link} for paging and failures. Each request is recorded with
// its query pairs in `requests`. The store plug-in answers from memory (`stores`, with
// "settings.json" in it); pass `fake` to add Canvas to a page another helper made.

export type CanvasAnswer = unknown | { status: number; body?: unknown; link?: string | null };
export type CanvasRoute = (query: Array<[string, string]>) => CanvasAnswer;

export interface FakeCanvas {
  fake: FakeBridge;
  requests: Array<{ path: string; query: Array<[string, string]> }>;
  routes: Map<string, CanvasRoute>;
  token: boolean;
  stores: Map<string, Map<string, unknown>>;
  settings: Map<string, unknown>;
  route(path: string, answer: CanvasRoute | unknown): void;
  done(): void;
}

const isAnswer = (v: unknown): v is { status: number; body?: unknown; link?: string | null } =>
  typeof v === "object" && v !== null && !Array.isArray(v) && typeof (v as { status?: unknown }).status === "number" && Object.keys(v).every((k) => ["status", "body", "link"].includes(k));

export function fakeCanvas(routes: Record<string, CanvasRoute | unknown> = {}, given?: { fake: FakeBridge; stores?: Map<string, Map<string, unknown>> }): FakeCanvas {
  clearCanvasCache();
  const fake = given?.fake ?? installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  const stores = given?.stores ?? answerStoresFromMemory(fake);
  if (!stores.has("settings.json")) stores.set("settings.json", new Map());
  if (!given) fake.on("settings_defaults", () => ({}));
  const page: FakeCanvas = {
    fake,
    requests: [],
    routes: new Map(),
    token: true,
    stores,
    settings: stores.get("settings.json")!,
    route(path, answer) {
      page.routes.set(path, typeof answer === "function" ? (answer as CanvasRoute) : () => answer);
    },
    done() {
      if (!given) {
        delete window.__TUVORA_IPC__;
        restoreBridge();
      }
      clearCanvasCache();
    },
  };
  for (const [path, answer] of Object.entries(routes)) page.route(path, answer);
  fake.on("secret_exists", () => page.token);
  fake.on("canvas_request", (args) => {
    const { path, query } = args as { path: string; query: Array<[string, string]> };
    page.requests.push({ path, query });
    const route = page.routes.get(path);
    if (!route) return { status: 404, body: { errors: [{ message: "not found" }] }, link: null };
    const answer = route(query);
    return isAnswer(answer) ? { status: answer.status, body: answer.body ?? null, link: answer.link ?? null } : { status: 200, body: answer, link: null };
  });
  return page;
}
