// An in-memory transport for Vitest and for viewing the interface in a plain browser: commands are
// answered by handlers that a test registers, events and channel messages are delivered at once.
import { InvokeError, setTransport, type Payload, type Transport } from "./transport";

export type Handler = (
  args: Payload,
  ctx: { send: (channelArg: unknown, message: unknown) => void; meta?: Record<string, unknown> },
) => unknown;

export class FakeBridge implements Transport {
  readonly calls: { cmd: string; args: Payload }[] = [];
  private handlers = new Map<string, Handler>();
  private channels = new Map<number, (m: unknown) => void>();
  private listeners = new Map<string, Set<(p: unknown) => void>>();
  private nextId = 1;

  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  // The handler `cmd` has now, for a test that wraps it (to hold a call back, say).
  handlerOf(cmd: string): Handler | undefined {
    return this.handlers.get(cmd);
  }

  async invoke(cmd: string, args: Payload, meta?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) throw new InvokeError(`command ${cmd} not found`);
    const ctx = {
      send: (channelArg: unknown, message: unknown) => {
        const id = (channelArg as { __channel?: number } | undefined)?.__channel;
        if (id !== undefined) this.channels.get(id)?.(message);
      },
      meta,
    };
    try {
      return await handler(args, ctx);
    } catch (e) {
      throw new InvokeError(typeof e === "string" ? e : e instanceof Error ? e.message : String(e));
    }
  }

  channel(onMessage: (m: unknown) => void): number {
    const id = this.nextId++;
    this.channels.set(id, onMessage);
    return id;
  }

  dropChannel(id: number): void {
    this.channels.delete(id);
  }

  listen(event: string, handler: (p: unknown) => void): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const entry = (p: unknown) => handler(p);
    set.add(entry);
    return () => set!.delete(entry);
  }

  // Delivers an event as native code would.
  emit(event: string, payload: unknown): void {
    for (const fn of [...(this.listeners.get(event) ?? [])]) fn(payload);
  }

  openChannels(): number {
    return this.channels.size;
  }
}

// Installs a fresh fake bridge and returns it; `restore` puts the native one back.
export function installFakeBridge(): FakeBridge {
  const fake = new FakeBridge();
  setTransport(fake);
  return fake;
}

export function restoreBridge(): void {
  setTransport(null);
}
