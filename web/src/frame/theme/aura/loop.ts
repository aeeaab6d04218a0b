// The aura's frame loop: about 30 frames a second, and none at all unless every condition for
// running holds. The clock is the picture's own: it starts at 24 s (the fields are already spread
// out then) and moves with real time, but never more than 0.1 s a frame, so a stall resumes where it
// left off instead of jumping.

export interface FrameHost {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
  requestFrame(fn: () => void): unknown;
  cancelFrame(id: unknown): void;
}

export const browserHost: FrameHost = {
  now: () => performance.now(),
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (id) => window.clearTimeout(id as number),
  requestFrame: (fn) => window.requestAnimationFrame(() => fn()),
  cancelFrame: (id) => window.cancelAnimationFrame(id as number),
};

export const CLOCK_START = 24;
export const MAX_STEP = 0.1;
const FRAME_MS = 33.3;
// Time left for the animation frame itself after the pause.
const FRAME_SLACK_MS = 12;

export interface RunConditions {
  motion: boolean;
  visible: boolean;
  inView: boolean;
  alive: boolean;
}

export const shouldRun = (c: RunConditions) => c.motion && c.visible && c.inView && c.alive;

// The pause after a frame that took `duration` ms, before waiting for the next animation frame.
export const pauseAfter = (duration: number) => Math.max(0, FRAME_MS - duration - FRAME_SLACK_MS);

export class AuraLoop {
  time = CLOCK_START;
  private running = false;
  private last = 0;
  private timer: unknown = null;
  private frame: unknown = null;

  constructor(
    private readonly draw: (time: number, dtSeconds: number) => void,
    private readonly host: FrameHost = browserHost,
  ) {}

  get isRunning(): boolean {
    return this.running;
  }

  // Starts or stops the loop to match the conditions.
  update(c: RunConditions): void {
    if (shouldRun(c)) this.start();
    else this.stop();
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.last = this.host.now();
    this.frame = this.host.requestFrame(this.tick);
  }

  stop(): void {
    this.running = false;
    if (this.timer !== null) this.host.clearTimeout(this.timer);
    if (this.frame !== null) this.host.cancelFrame(this.frame);
    this.timer = null;
    this.frame = null;
  }

  // Draws once at the current time without advancing it (a resize, a new colour, a still frame).
  redraw(): void {
    this.draw(this.time, 0);
  }

  private tick = () => {
    this.frame = null;
    if (!this.running) return;
    const begin = this.host.now();
    const dt = Math.min(MAX_STEP, Math.max(0, (begin - this.last) / 1000));
    this.last = begin;
    this.time += dt;
    this.draw(this.time, dt);
    const duration = this.host.now() - begin;
    this.timer = this.host.setTimeout(() => {
      this.timer = null;
      if (this.running) this.frame = this.host.requestFrame(this.tick);
    }, pauseAfter(duration));
  };
}
