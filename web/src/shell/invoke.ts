import { InvokeError, transport, type Payload } from "./transport";

// A per-call channel: pass it as an argument (for example `onEvent`) and native code sends messages on
// it while the command runs, in order.
export class Channel<T = unknown> {
  readonly id: number;
  private closed = false;

  constructor(onMessage: (message: T) => void) {
    this.id = transport().channel((m) => {
      if (!this.closed) onMessage(m as T);
    });
  }

  // Stops delivery; later messages for this channel are dropped.
  close(): void {
    if (this.closed) return;
    this.closed = true;
    transport().dropChannel(this.id);
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

// Calls a native command. Resolves with its answer (an ArrayBuffer for byte answers) or rejects with
// an InvokeError carrying the command's error string.
export async function invoke<T = unknown>(cmd: string, args?: Payload): Promise<T> {
  try {
    const payload =
      args && !(args instanceof ArrayBuffer) && !ArrayBuffer.isView(args) ? JSON.parse(JSON.stringify(args)) : args;
    return (await transport().invoke(cmd, payload)) as T;
  } catch (e) {
    if (e instanceof InvokeError) throw e;
    throw new InvokeError(typeof e === "string" ? e : e instanceof Error ? e.message : String(e));
  }
}
