import { CalendarDays, Folder } from "lucide-react";
import "./connections.css";
import type { CSSProperties, ReactNode } from "react";
import { cx } from "../ui";

// The services a connection row can stand for, with the name each is known by.
export const SERVICES = {
  canvas: "Canvas",
  "canvas-feed": "Canvas calendar feed",
  timetable: "Timetable",
  outlook: "Outlook calendar",
  notes: "Notes folder",
  anthropic: "Claude",
  openai: "OpenAI",
  gemini: "Gemini",
  xai: "Grok",
  tuvora: "Tuvora",
} as const;
export type Service = keyof typeof SERVICES;

// The brand's colour for the letter mark where the service has no line glyph.
const INKS: Partial<Record<Service, string>> = {
  canvas: "#e13f2b",
  "canvas-feed": "#e13f2b",
  outlook: "#0a64b5",
  anthropic: "#c96442",
  openai: "#10a37f",
  gemini: "#3c7bf5",
  xai: "#111111",
  tuvora: "var(--action)",
};

const GLYPHS: Partial<Record<Service, (size: number) => ReactNode>> = {
  timetable: (s) => <CalendarDays size={s} strokeWidth={1.75} />,
  notes: (s) => <Folder size={s} strokeWidth={1.75} />,
};

export interface ServiceMarkProps {
  service?: Service | null;
  // The name whose first letter stands in when there is no service.
  name?: string;
  letter?: string;
  size?: number;
  off?: boolean;
  className?: string;
}

// A rounded white tile with the service's mark: its line glyph, else its initial in the brand's
// colour; the Canvas calendar feed adds a small calendar badge. Without a service the tile shows the
// given letter or the name's first letter. An `off` row's mark is dimmed.
export function ServiceMark({ service, name, letter, size = 32, off = false, className }: ServiceMarkProps) {
  const style = { width: size, height: size, borderRadius: `${size * 0.27}px` } as CSSProperties;
  const glyph = service ? GLYPHS[service] : undefined;
  const shown = letter ?? (service ? SERVICES[service] : (name ?? "")).trim().charAt(0).toUpperCase();
  return (
    <span className={cx("service-mark", className)} style={style} data-service={service ?? undefined} data-off={off ? "" : undefined} aria-hidden="true">
      {glyph ? (
        glyph(Math.round(size * 0.56))
      ) : (
        <span className="service-mark-letter" style={{ color: service ? INKS[service] : undefined, fontSize: size * 0.5 }}>
          {shown}
        </span>
      )}
      {service === "canvas-feed" && (
        <span className="service-mark-badge">
          <CalendarDays size={Math.max(8, Math.round(size * 0.34))} strokeWidth={2} />
        </span>
      )}
    </span>
  );
}
