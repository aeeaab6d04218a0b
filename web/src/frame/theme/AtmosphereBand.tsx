import { useAtmosphere } from "./AtmosphereProvider";
import type { BandHue, BandTint } from "./values";
import "./atmosphere.css";

export interface AtmosphereBandProps {
  // An atmosphere hue or a unit's tone; the current atmosphere when not given.
  hue?: BandHue;
  tint?: BandTint;
  shape?: "band" | "full";
  className?: string;
}

// The coloured wash behind the top of a page (or, shaped "full", behind a whole-window page). It is
// decoration only: never interactive and hidden from assistive technology. Nothing is shown while
// the atmosphere is off.
export function AtmosphereBand({ hue, tint, shape = "band", className }: AtmosphereBandProps) {
  const { atmosphere } = useAtmosphere();
  if (atmosphere === "off") return null;
  return (
    <div
      className={className ? `atmosphere ${className}` : "atmosphere"}
      data-hue={hue ?? atmosphere}
      data-tint={tint}
      data-shape={shape}
      aria-hidden="true"
    >
      <div className="atmosphere__grain" />
    </div>
  );
}
