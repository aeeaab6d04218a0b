import { useEffect, useRef } from "react";
import type { FlowId } from "./model";
import { mountWalkthrough, type WalkthroughHandle, type WalkthroughOptions } from "./player";
import "./walkthrough.css";

export interface WalkthroughProps extends WalkthroughOptions {
  flow: FlowId | string;
  className?: string;
}

// The player as a component. It mounts afresh when the flow, auto-play, host, unit codes or term
// change; loop and on-done are read as they are when they matter.
export function Walkthrough({ flow, autoPlay = false, loop = false, onDone, host, units, term, className }: WalkthroughProps) {
  const ref = useRef<HTMLDivElement>(null);
  const latest = useRef({ loop, onDone });
  latest.current = { loop, onDone };
  const unitsKey = units ? units.join("\n") : "";
  useEffect(() => {
    const node = ref.current;
    if (!node) return;
    const handle: WalkthroughHandle = mountWalkthrough(node, flow, {
      autoPlay,
      get loop() {
        return latest.current.loop;
      },
      onDone: () => latest.current.onDone?.(),
      host,
      units: unitsKey ? unitsKey.split("\n") : null,
      term,
    });
    return () => handle.destroy();
  }, [flow, autoPlay, host, unitsKey, term]);
  return <div ref={ref} className={className} />;
}
