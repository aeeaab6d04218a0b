import { useEffect, useRef, useState } from "react";
import { useApp, useConnectionSources, useMotionAllowed, type ConnectionSource } from "../frame";
import { useFeed } from "./ConnectionCards";
import { attentionFocus } from "./connections";
import { ARRIVAL_SECONDS, arrivals, diagramLayout, type DiagramState } from "./diagram";
import "./courses.css";

// The top of Settings › Connections: the sources flowing into Tuvora as a diagram, and, when a
// source needs attention, its card brought into view with the fix open.

function useWidth(): [React.RefObject<HTMLDivElement | null>, number] {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(640);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth || 640);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

// Whether the element is on screen and the page is visible.
function useOnScreen(ref: React.RefObject<HTMLElement | null>): boolean {
  const [seen, setSeen] = useState(false);
  const [pageVisible, setPageVisible] = useState(() => typeof document === "undefined" || document.visibilityState !== "hidden");
  useEffect(() => {
    const onVisibility = () => setPageVisible(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", onVisibility);
    const el = ref.current;
    let observer: IntersectionObserver | null = null;
    if (el && typeof IntersectionObserver !== "undefined") {
      observer = new IntersectionObserver((entries) => setSeen(entries.some((e) => e.isIntersecting)));
      observer.observe(el);
    }
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      observer?.disconnect();
    };
  }, [ref]);
  return seen && pageVisible;
}

const stateOfSource = (sources: readonly ConnectionSource[] | null, name: ConnectionSource["name"]): DiagramState => sources?.find((s) => s.name === name)?.state ?? "off";

export function ConnectionsOverview() {
  const app = useApp();
  const sources = useConnectionSources(app);
  const feed = useFeed();
  const allowed = useMotionAllowed();
  const [holder, width] = useWidth();
  const onScreen = useOnScreen(holder);
  const animate = allowed && onScreen;

  const nodes: Array<{ name: string; state: DiagramState }> = [
    { name: "Canvas", state: stateOfSource(sources, "Canvas") },
    { name: "Timetable", state: stateOfSource(sources, "Timetable") },
    { name: "Calendar feed", state: feed ? (feed.error ? "attention" : "connected") : "off" },
    { name: "Notes", state: app.live.vault ? "connected" : "off" },
    { name: "Claude", state: stateOfSource(sources, "AI") },
  ];
  const layout = diagramLayout(nodes, width);

  // Lines whose source just turned connected, each with its delay, until their arrival has played.
  const [arriving, setArriving] = useState<ReadonlyMap<string, number>>(new Map());
  const seen = useRef<Map<string, DiagramState> | null>(null);
  const stateKey = nodes.map((n) => `${n.name}=${n.state}`).join(",");
  useEffect(() => {
    const now = stateKey.split(",").map((pair) => {
      const [name, state] = pair.split("=") as [string, DiagramState];
      return { name, state };
    });
    const turned = arrivals(seen.current, now);
    seen.current = new Map(now.map((n) => [n.name, n.state]));
    if (turned.length === 0 || !animate) return;
    setArriving(new Map(turned.map((t) => [t.name, t.delay])));
    const last = Math.max(...turned.map((t) => t.delay));
    const done = setTimeout(() => setArriving(new Map()), (last + ARRIVAL_SECONDS) * 1000);
    return () => {
      clearTimeout(done);
      setArriving(new Map());
    };
  }, [stateKey, animate]);

  // The card that needs attention first opens with its fix in view, once.
  const focused = useRef(false);
  const focus = sources ? attentionFocus(feed?.error ? [...sources.filter((s) => s.name !== "Calendar feed"), { name: "Calendar feed", state: "attention" }] : sources) : null;
  useEffect(() => {
    if (focused.current || !focus) return;
    focused.current = true;
    const frame = requestAnimationFrame(() => {
      const card = document.querySelector<HTMLElement>(focus === "canvas" ? ".canvas-card" : focus === "ai" ? `[data-card="ai"], .ai-connection-card` : `[data-card="${focus}"]`);
      if (!card) return;
      card.scrollIntoView?.({ block: "center" });
      const fix = [...card.querySelectorAll<HTMLButtonElement>("button")].find((b) => /^(Fix|Make a new one)$/.test(b.textContent ?? ""));
      (fix ?? card.querySelector<HTMLElement>(".connection-row-fix"))?.focus?.();
    });
    return () => cancelAnimationFrame(frame);
  }, [focus]);

  return (
    <div ref={holder} className="connections-overview">
      <svg
        role="img"
        aria-label="Your connections, flowing into Tuvora"
        className="connections-diagram"
        width={layout.width}
        height={layout.height}
        viewBox={`0 0 ${layout.width} ${layout.height}`}
        data-wide={layout.wide ? "" : undefined}
      >
        {layout.lines.map((line) => (
          <g key={line.name} data-state={line.state}>
            <path id={`connections-line-${line.key}`} d={line.d} className="connections-line" fill="none" />
            {animate && arriving.has(line.name) && (
              <path d={line.d} className="connections-arrival" fill="none" strokeDasharray={line.length} strokeDashoffset={line.length} data-arriving="">
                <animate
                  attributeName="stroke-dashoffset"
                  from={line.length}
                  to={0}
                  dur={`${ARRIVAL_SECONDS}s`}
                  begin={`${arriving.get(line.name)}s`}
                  fill="freeze"
                />
              </path>
            )}
            {animate &&
              line.state === "connected" &&
              [0, 1].map((i) => (
                <circle key={i} r={2.5} className="connections-particle">
                  <animateMotion dur={`${line.seconds}s`} begin={`${-(line.seconds / 2) * i}s`} repeatCount="indefinite" path={line.d} />
                </circle>
              ))}
          </g>
        ))}
        {layout.boxes.map((b) => (
          <g key={b.name} className="connections-node" data-state={b.state} data-hub={b.hub ? "" : undefined}>
            <rect x={b.x} y={b.y} width={b.w} height={b.h} rx={10} />
            <text x={b.x + b.w / 2} y={b.y + b.h / 2} dominantBaseline="central" textAnchor="middle">
              {b.name}
            </text>
          </g>
        ))}
      </svg>
    </div>
  );
}
