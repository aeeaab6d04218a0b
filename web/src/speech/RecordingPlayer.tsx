// Plays a recording's audio back chunk by chunk. The chunks are AAC in MP4 files that the recording
// store serves one at a time; each is fetched when needed (the next one ahead of time) and played
// through one audio element.
import { useCallback, useEffect, useRef, useState } from "react";
import { Button, isDesktopShell } from "../frame";
import { chunksSeconds, recordings, type RecordingChunk, type RecordingListing } from "./recordings";
import { clockText, locate, positionOf } from "./clock";
import "./recordings.css";

export const POLL_MS = 10_000;
export const TICK_MS = 250;
export const NOT_PLAYED = "This part could not be played.";

type Phase = "loading" | "none" | "waiting" | "ready";

const phaseOf = (l: RecordingListing): Phase => (l.chunks.length > 0 ? "ready" : l.live ? "waiting" : "none");

export interface PlayerProps {
  id: string;
  // A time to seek to, in seconds; a change seeks there and plays.
  seek?: number | null;
  onTime?: (seconds: number) => void;
  className?: string;
  // Where the chunks come from (the recording store by default).
  source?: Pick<typeof recordings, "listing" | "chunk">;
}

// A new player per recording id, so a change of id drops the old one's audio.
export function RecordingPlayer(props: PlayerProps) {
  if (!isDesktopShell()) return null;
  return <Player key={props.id} {...props} />;
}

function Player({ id, seek, onTime, className, source = recordings }: PlayerProps) {
  const [phase, setPhase] = useState<Phase>("loading");
  const [listing, setListing] = useState<RecordingListing | null>(null);
  const [position, setPosition] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [failed, setFailed] = useState(false);
  const audio = useRef<HTMLAudioElement>(null);
  const urls = useRef(new Map<number, string>());
  const fetching = useRef(new Map<number, Promise<string | null>>());
  const turn = useRef(0);
  const current = useRef<number | null>(null);
  const chunks = useRef<RecordingChunk[]>([]);
  chunks.current = listing?.chunks ?? [];
  const total = chunksSeconds(chunks.current);
  const report = useRef(onTime);
  report.current = onTime;

  useEffect(() => {
    let gone = false;
    const held = urls.current;
    void source.listing(id).then((l) => {
      if (gone) return;
      setListing(l);
      setPhase(phaseOf(l));
    });
    return () => {
      gone = true;
      for (const url of held.values()) URL.revokeObjectURL(url);
      held.clear();
    };
  }, [id, source]);

  // A recording still being written is looked at again every 10 s.
  useEffect(() => {
    if (!(phase === "waiting" || (phase === "ready" && listing?.live))) return;
    let gone = false;
    const timer = setInterval(() => {
      void source.listing(id).then((l) => {
        if (gone) return;
        setListing((old) => {
          if (old && phaseOf(l) === phaseOf(old) && l.live === old.live && l.chunks.length === old.chunks.length) return old;
          setPhase(phaseOf(l));
          return l;
        });
      });
    }, POLL_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [phase, listing?.live, id, source]);

  const fetchChunk = useCallback(
    (index: number): Promise<string | null> => {
      const have = urls.current.get(index);
      if (have) return Promise.resolve(have);
      const running = fetching.current.get(index);
      if (running) return running;
      const p = source
        .chunk(id, index)
        .then((bytes) => {
          const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "audio/mp4" }));
          urls.current.set(index, url);
          return url;
        })
        .catch(() => null)
        .finally(() => fetching.current.delete(index));
      fetching.current.set(index, p);
      return p;
    },
    [id, source],
  );

  const playChunk = useCallback(
    async (index: number, offset: number, play: boolean) => {
      const mine = (turn.current += 1);
      const url = await fetchChunk(index);
      if (mine !== turn.current) return;
      const el = audio.current;
      if (!url || !el) {
        setFailed(true);
        return;
      }
      setFailed(false);
      current.current = index;
      if (el.getAttribute("src") !== url) el.src = url;
      const place = () => {
        el.currentTime = offset;
      };
      if (el.readyState >= 1) place();
      else el.addEventListener("loadedmetadata", place, { once: true });
      setPosition(positionOf(chunks.current, index, offset));
      if (play) {
        await el.play().catch(() => undefined);
        setPlaying(!el.paused);
      }
    },
    [fetchChunk],
  );

  const seekTo = useCallback(
    (t: number, play: boolean) => {
      const clamped = Math.min(Math.max(0, t), chunksSeconds(chunks.current));
      const at = locate(chunks.current, clamped);
      if (!at) return;
      const pos = positionOf(chunks.current, at.index, at.offset);
      setPosition(pos);
      report.current?.(pos);
      void playChunk(at.index, at.offset, play);
    },
    [playChunk],
  );

  useEffect(() => {
    if (phase === "ready" && typeof seek === "number") seekTo(seek, true);
  }, [seek, phase, seekTo]);

  useEffect(() => {
    if (!playing) return;
    const timer = setInterval(() => {
      const el = audio.current;
      const i = current.current;
      if (!el || i === null) return;
      const pos = positionOf(chunks.current, i, el.currentTime);
      setPosition(pos);
      report.current?.(pos);
      const c = chunks.current[i];
      if (c && el.currentTime * 1000 > c.durationMs * 0.7 && i + 1 < chunks.current.length) void fetchChunk(i + 1);
    }, TICK_MS);
    return () => clearInterval(timer);
  }, [playing, fetchChunk]);

  const onEnded = () => {
    const i = current.current;
    if (i !== null && i + 1 < chunks.current.length) return void playChunk(i + 1, 0, true);
    setPlaying(false);
    setPosition(total);
    report.current?.(total);
  };

  const toggle = () => {
    const el = audio.current;
    if (!el) return;
    if (playing) {
      el.pause();
      setPlaying(false);
    } else if (!el.getAttribute("src") || position >= total) seekTo(position >= total ? 0 : position, true);
    else
      void el.play().then(
        () => setPlaying(true),
        () => undefined,
      );
  };

  const onKey = (e: React.KeyboardEvent) => {
    const to = { ArrowRight: position + 5, ArrowLeft: position - 5, Home: 0, End: Math.max(0, total - 1) }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    seekTo(to, playing);
  };

  if (phase === "loading") return <div className={className} style={{ minHeight: "2.25rem" }} />;
  if (phase === "none") return <p className={className}>The audio isn't kept any more. The transcript stays.</p>;
  if (phase === "waiting") return <p className={className}>Recording now. The audio plays once it's finished.</p>;
  return (
    <div className={["rec-player", className].filter(Boolean).join(" ")}>
      <audio ref={audio} preload="metadata" onEnded={onEnded} onPause={() => setPlaying(false)} onPlay={() => setPlaying(true)} />
      <Button size="sm" variant="secondary" onClick={toggle}>
        {playing ? "Pause" : "Play"}
      </Button>
      <span className="rec-clock">{clockText(position)}</span>
      <div
        role="slider"
        tabIndex={0}
        aria-label="Position in the recording"
        aria-valuemin={0}
        aria-valuemax={total}
        aria-valuenow={position}
        aria-valuetext={`${clockText(position)} of ${clockText(total)}`}
        className="rec-slider"
        onKeyDown={onKey}
        onPointerDown={(e) => {
          const box = e.currentTarget.getBoundingClientRect();
          if (box.width > 0) seekTo(((e.clientX - box.left) / box.width) * total, true);
        }}
      >
        <div className="rec-slider-fill" style={{ width: total > 0 ? `${(position / total) * 100}%` : "0%" }} />
      </div>
      <span className="rec-clock">{clockText(total)}</span>
      {listing?.live && <span>Still recording</span>}
      {failed && <span role="alert">{NOT_PLAYED}</span>}
    </div>
  );
}
