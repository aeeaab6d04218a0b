// A desktop page whose speech commands are answered by a fake bridge, for the tests of the speech layer
// and of the features that listen through it.
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";

export interface SpeechPageOptions {
  // What `speech_availability` answers (a thrown value makes the call fail).
  availability?: () => unknown;
  // What `speech_start` answers for the nth start (from 1); throw to refuse it.
  start?: (n: number, args: Record<string, unknown>) => unknown;
  // Whether `speech_stop` sends "ended" on the stopped session's channel, as the native side does.
  endOnStop?: boolean;
}

export interface SpeechPage {
  readonly fake: FakeBridge;
  // The arguments of every start, oldest first.
  readonly starts: Record<string, unknown>[];
  // The sessions `speech_stop` was called with.
  readonly stops: number[];
  // Sends a message on the channel of the nth start (the latest when left out).
  send(message: unknown, n?: number): void;
  done(): void;
}

export function speechPage({
  availability = () => "available",
  start = (n) => ({ session: n, locale: "en-US", audioStartedAt: 1_000 + n }),
  endOnStop = true,
}: SpeechPageOptions = {}): SpeechPage {
  const fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  const starts: Record<string, unknown>[] = [];
  const stops: number[] = [];
  const channels: unknown[] = [];
  let sendOn: (channel: unknown, message: unknown) => void = () => undefined;
  fake
    .on("speech_availability", () => availability())
    .on("speech_start", (args, ctx) => {
      sendOn = ctx.send;
      const a = args as Record<string, unknown>;
      starts.push(a);
      channels.push(a.onEvent);
      return start(starts.length, a);
    })
    .on("speech_stop", (args) => {
      const session = (args as { session: number }).session;
      stops.push(session);
      if (endOnStop) sendOn(channels[session - 1], { kind: "ended" });
      return null;
    });
  return {
    fake,
    starts,
    stops,
    send: (message, n = channels.length) => sendOn(channels[n - 1], message),
    done: () => {
      delete window.__TUVORA_IPC__;
      restoreBridge();
    },
  };
}
