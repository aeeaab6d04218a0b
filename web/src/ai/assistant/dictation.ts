// Dictating into the composer. The microphone belongs to the speech layer, which lends its calls here
// when it loads (the speech layer builds on this folder, so this folder never imports it); until it
// has, dictation reads as not supported and the composer's main button is a disabled "Send".
import { useCallback, useEffect, useRef, useState } from "react";
import { platformWording } from "../../frame";

// What the speech layer answers about listening here, in its order.
export type DictationAvailability = "available" | "not_supported" | "on_device_unavailable" | "permission_denied" | "permission_undetermined" | "restricted";

export interface DictationSegment {
  id: string;
  text: string;
  final: boolean;
}

export interface DictationHandle {
  stop(): Promise<void>;
}

// The speech layer's calls the composer uses.
export interface DictationService {
  availability(): Promise<DictationAvailability>;
  start(options: { locale: string; onSegment: (segment: DictationSegment) => void; onError: (code: string) => void }): Promise<DictationHandle>;
  // Why the microphone cannot be used for dictation now (a lecture recording holds it), or null.
  busyReason(): string | null;
  // The sentence for a recognition error's code.
  errorText(code: string): string;
}

let lent: DictationService | null = null;

// Lends the speech layer to the composer; answers a function that puts the previous one back.
export function installDictation(service: DictationService): () => void {
  const before = lent;
  lent = service;
  return () => {
    lent = before;
  };
}

export const DICTATION_LOCALE = "en-AU";
export const DICTATION_STOPPED = "Dictation stopped";
export const DICTATION_COULD_NOT_START = "Dictation could not start";

// Why dictation cannot start, by the availability answered; null when it may try.
const REASONS: Partial<Record<DictationAvailability, string>> = {
  permission_denied: "Dictation needs microphone and speech recognition access. Turn them on for Tuvora in System Settings, Privacy and Security.",
  on_device_unavailable: "On-device dictation is not available on this Mac, and Tuvora never sends your voice to a server to make up for it.",
  restricted: "Dictation is restricted on this Mac.",
  not_supported: "Dictation is not available in this build.",
};

export function availabilityReason(availability: DictationAvailability): string | null {
  const reason = REASONS[availability];
  return reason ? platformWording(reason) : null;
}

// The box while dictating: the text it held when dictation began, then the segments heard so far in
// the order they began, each at its latest text.
export function dictatedText(before: string, segments: readonly string[]): string {
  const heard = segments.map((s) => s.trim()).filter((s) => s !== "").join(" ");
  if (heard === "") return before;
  return before === "" ? heard : `${before} ${heard}`;
}

// Elapsed seconds as mm:ss (minutes keep counting past 59).
export function elapsedText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
}

export type DictationPhase = "idle" | "starting" | "listening";

export interface Dictation {
  // Null until the speech layer has answered.
  availability: DictationAvailability | null;
  // Whether the main button offers dictation at all.
  offered: boolean;
  phase: DictationPhase;
  // Whole seconds since listening began.
  elapsed: number;
  error: string | null;
  clearError: () => void;
  start: () => Promise<void>;
  stop: () => void;
}

// One composer's dictation. `text` and `setText` are the box's own; the box follows what is heard.
export function useDictation(text: string, setText: (text: string) => void, now: () => number = Date.now): Dictation {
  const service = lent;
  const [availability, setAvailability] = useState<DictationAvailability | null>(service ? null : "not_supported");
  const [phase, setPhase] = useState<DictationPhase>("idle");
  const [error, setError] = useState<string | null>(null);
  const [since, setSince] = useState(0);
  const [tick, setTick] = useState(0);
  const handle = useRef<DictationHandle | null>(null);
  // Each use gets its own number, so a late segment or error of an ended use changes nothing.
  const use = useRef(0);
  const textRef = useRef(text);
  textRef.current = text;
  const setTextRef = useRef(setText);
  setTextRef.current = setText;

  useEffect(() => {
    if (!service) return;
    let live = true;
    service.availability().then(
      (a) => live && setAvailability(a),
      () => live && setAvailability("not_supported"),
    );
    return () => {
      live = false;
    };
  }, [service]);

  const stop = useCallback(() => {
    use.current += 1;
    const h = handle.current;
    handle.current = null;
    setPhase("idle");
    void h?.stop().catch(() => undefined);
  }, []);

  // The dictation ends with the composer.
  useEffect(() => () => stop(), [stop]);

  useEffect(() => {
    if (phase !== "listening") return;
    const timer = setInterval(() => setTick((n) => n + 1), 1000);
    return () => clearInterval(timer);
  }, [phase]);

  const start = useCallback(async () => {
    if (!service || phase !== "idle") return;
    setError(null);
    const reason = availabilityReason(availability ?? "not_supported") ?? service.busyReason();
    if (reason) {
      setError(reason);
      return;
    }
    const mine = ++use.current;
    const before = textRef.current;
    const heard = new Map<string, string>();
    setPhase("starting");
    try {
      const h = await service.start({
        locale: DICTATION_LOCALE,
        onSegment: (s) => {
          if (use.current !== mine) return;
          heard.set(s.id, s.text);
          setTextRef.current(dictatedText(before, [...heard.values()]));
        },
        onError: (code) => {
          if (use.current !== mine) return;
          stop();
          setError(service.errorText(code) || DICTATION_STOPPED);
        },
      });
      if (use.current !== mine) {
        void h.stop().catch(() => undefined);
        return;
      }
      handle.current = h;
      setSince(now());
      setTick(0);
      setPhase("listening");
    } catch (e) {
      if (use.current !== mine) return;
      use.current += 1;
      setPhase("idle");
      setError((e instanceof Error ? e.message : typeof e === "string" ? e : "") || DICTATION_COULD_NOT_START);
    }
  }, [service, phase, availability, stop, now]);

  const elapsed = phase === "listening" ? Math.floor((now() - since) / 1000) : 0;
  void tick;
  return {
    availability,
    offered: availability !== null && availability !== "not_supported",
    phase,
    elapsed,
    error,
    clearError: useCallback(() => setError(null), []),
    start,
    stop,
  };
}
