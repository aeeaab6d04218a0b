// Plays a recap's sound from the notes folder: play and pause, the position as a slider that keys and
// presses move, and three speeds that are remembered.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { Button, clockText } from "../frame";
import "./voice.css";
import { readNotesAudio } from "../notes";

export const RECAP_SPEEDS = [1, 1.25, 1.5] as const;
export const RECAP_SPEED_KEY = "tuvora-recap-speed";
export const NOT_PLAYABLE = "This recap could not be played.";
const STEP_S = 5;

export function storedRecapSpeed(): number {
  let raw: string | null = null;
  try {
    raw = localStorage.getItem(RECAP_SPEED_KEY);
  } catch {
    // No storage: the first speed.
  }
  const n = raw === null ? NaN : Number(raw);
  return (RECAP_SPEEDS as readonly number[]).includes(n) ? n : 1;
}

function storeSpeed(speed: number): void {
  try {
    localStorage.setItem(RECAP_SPEED_KEY, String(speed));
  } catch {
    // The choice holds for this player only.
  }
}

// A WAV's length from its header, when the header is the plain kind this program writes.
export function wavSeconds(bytes: Uint8Array): number {
  if (bytes.length < 44) return 0;
  const tag = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (tag(0) !== "RIFF" || tag(8) !== "WAVE" || tag(12) !== "fmt " || tag(36) !== "data") return 0;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const perSecond = view.getUint32(28, true);
  if (perSecond === 0) return 0;
  return Math.min(view.getUint32(40, true), bytes.length - 44) / perSecond;
}

async function loadSound(path: string, read: (path: string) => Promise<Uint8Array | null>) {
  const got = async (p: string) => {
    try {
      const bytes = await read(p);
      return bytes && bytes.length > 0 ? bytes : null;
    } catch {
      return null;
    }
  };
  let bytes = await got(path);
  let wav = /\.wav$/i.test(path);
  if (!bytes && /\.m4a$/i.test(path)) {
    bytes = await got(path.slice(0, -4) + ".wav");
    wav = bytes !== null;
  }
  return bytes ? { bytes, wav } : null;
}

export interface RecapPlayerProps {
  path: string;
  missing?: ReactNode;
  className?: string;
  // Where the sound is read from (the notes folder by default).
  read?: (path: string) => Promise<Uint8Array | null>;
}

// A new player for every path, so a change of path drops the old sound.
export function RecapPlayer(props: RecapPlayerProps) {
  return <Player key={props.path} {...props} />;
}

type Loaded = { url: string; headerSeconds: number } | "loading" | "none";

function Player({ path, missing, className, read = readNotesAudio }: RecapPlayerProps) {
  const [loaded, setLoaded] = useState<Loaded>("loading");
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [failed, setFailed] = useState(false);
  const [speed, setSpeed] = useState(storedRecapSpeed);
  const audio = useRef<HTMLAudioElement>(null);

  useEffect(() => {
    let gone = false;
    let url: string | null = null;
    void loadSound(path, read).then((sound) => {
      if (gone) return;
      if (!sound) return setLoaded("none");
      url = URL.createObjectURL(new Blob([sound.bytes as Uint8Array<ArrayBuffer>], { type: sound.wav ? "audio/wav" : "audio/mp4" }));
      setLoaded({ url, headerSeconds: sound.wav ? wavSeconds(sound.bytes) : 0 });
    });
    return () => {
      gone = true;
      if (url) URL.revokeObjectURL(url);
    };
  }, [path, read]);

  if (loaded === "loading") return <div className={className} aria-hidden="true" style={{ minHeight: "1lh" }} />;
  if (loaded === "none") return <>{missing ?? null}</>;

  const length = duration > 0 ? duration : loaded.headerSeconds;
  const seek = (t: number) => {
    const el = audio.current;
    const to = length > 0 ? Math.max(0, Math.min(length, t)) : Math.max(0, t);
    if (el) el.currentTime = to;
    setPosition(to);
  };
  const toggle = () => {
    const el = audio.current;
    if (!el) return;
    if (!el.paused) return el.pause();
    if (length > 0 && Math.abs(length - el.currentTime) <= 0.05) el.currentTime = 0;
    el.playbackRate = speed;
    el.play().catch(() => undefined);
  };
  const onKey = (e: KeyboardEvent) => {
    const moves: Record<string, () => number> = {
      ArrowRight: () => position + STEP_S,
      ArrowLeft: () => position - STEP_S,
      Home: () => 0,
      End: () => Math.max(0, length - 1),
    };
    const move = moves[e.key];
    if (!move) return;
    e.preventDefault();
    seek(move());
  };
  const onPress = (e: PointerEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    if (box.width <= 0) return;
    seek(((e.clientX - box.left) / box.width) * length);
  };
  const choose = (s: number) => {
    setSpeed(s);
    storeSpeed(s);
    if (audio.current) audio.current.playbackRate = s;
  };
  const share = length > 0 ? Math.min(1, position / length) : 0;

  return (
    <div className={["recap-player", className].filter(Boolean).join(" ")}>
      <audio
        ref={audio}
        src={loaded.url}
        preload="metadata"
        onLoadedMetadata={(e) => {
          const d = e.currentTarget.duration;
          if (Number.isFinite(d) && d > 0) setDuration(d);
        }}
        onDurationChange={(e) => {
          const d = e.currentTarget.duration;
          if (Number.isFinite(d) && d > 0) setDuration(d);
        }}
        onTimeUpdate={(e) => setPosition(e.currentTarget.currentTime)}
        onPlay={() => setPlaying(true)}
        onPause={() => setPlaying(false)}
        onEnded={() => {
          setPlaying(false);
          setPosition(length);
        }}
        onError={() => setFailed(true)}
      />
      <Button variant="secondary" size="sm" onClick={toggle}>
        {playing ? "Pause" : "Play"}
      </Button>
      <span className="recap-clock">{clockText(position)}</span>
      <div
        className="recap-bar"
        role="slider"
        tabIndex={0}
        aria-label="Position in the recap"
        aria-valuemin={0}
        aria-valuemax={Math.round(length)}
        aria-valuenow={Math.round(position)}
        aria-valuetext={`${clockText(position)} of ${clockText(length)}`}
        onKeyDown={onKey}
        onPointerDown={onPress}
      >
        <div className="recap-bar-fill" style={{ width: `${share * 100}%` }} />
      </div>
      <span className="recap-clock">{clockText(length)}</span>
      <div className="recap-speeds" role="group" aria-label="Speed">
        {RECAP_SPEEDS.map((s) => (
          <Button key={s} variant="ghost" size="sm" aria-pressed={s === speed} onClick={() => choose(s)}>
            {`${s}x`}
          </Button>
        ))}
      </div>
      {failed && (
        <p className="type-small" role="alert">
          {NOT_PLAYABLE}
        </p>
      )}
    </div>
  );
}
