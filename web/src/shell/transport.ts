// The transport between the page and native code. In the desktop program the shell injects
// window.__TUVORA_IPC__ before any page script runs; elsewhere (Vitest, a plain browser during
// development) a fake transport stands in. Nothing outside web/src/shell touches either.

export type Payload = Record<string, unknown> | ArrayBuffer | ArrayBufferView | undefined;

export interface Transport {
  invoke(cmd: string, args: Payload, meta?: Record<string, unknown>): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): number;
  dropChannel(id: number): void;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __TUVORA_IPC__?: Transport;
  }
}

let override: Transport | null = null;

// Installs a transport in place of the native one (tests and development only).
export function setTransport(t: Transport | null): void {
  override = t;
}

export function transport(): Transport {
  if (override) return override;
  const native = typeof window !== "undefined" ? window.__TUVORA_IPC__ : undefined;
  if (native) return native;
  throw new InvokeError("the desktop bridge is not available");
}

// True inside the desktop program (the native bridge is present).
export function isDesktop(): boolean {
  return typeof window !== "undefined" && window.__TUVORA_IPC__ !== undefined;
}

// A failed call. `message` is the command's own error string, unchanged.
export class InvokeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "InvokeError";
  }
}
