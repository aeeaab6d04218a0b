import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { clearCanvasCache } from "./canvas";

// A desktop page whose `canvas_request` is answered by routes keyed by API path. A route answers a
// body (status 200), or {status, body, link} for paging and failures. Each request is recorded with
// its query pairs in `requests`.

export type CanvasAnswer = unknown | { status: number; body?: unknown; link?: string | null };
export type CanvasRoute = (query: Array<[string, string]>) => CanvasAnswer;

export interface FakeCanvas {
  fake: FakeBridge;
  requests: Array<{ path: string; query: Array<[string, string]> }>;
  routes: Map<string, CanvasRoute>;
  token: boolean;
  route(path: string, answer: CanvasRoute | unknown): void;
  done(): void;
}

const isAnswer = (v: unknown): v is { status: number; body?: unknown; link?: string | null } =>
  typeof v === "object" && v !== null && !Array.isArray(v) && typeof (v as { status?: unknown }).status === "number" && Object.keys(v).every((k) => ["status", "body", "link"].includes(k));

export function fakeCanvas(routes: Record<string, CanvasRoute | unknown> = {}): FakeCanvas {
  clearCanvasCache();
  const fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  const page: FakeCanvas = {
    fake,
    requests: [],
    routes: new Map(),
    token: true,
    route(path, answer) {
      page.routes.set(path, typeof answer === "function" ? (answer as CanvasRoute) : () => answer);
    },
    done() {
      delete window.__TUVORA_IPC__;
      restoreBridge();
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
