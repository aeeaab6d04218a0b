// Wemi's face for the rest of the main window: the animated face other features place (the assistant's
// button and panel) and the still glyph of the sidebar's Wemi link, both in the atmosphere's hue.
import { useRef, type ReactNode } from "react";
import { FrameSlotsProvider, useAtmosphere, useIconMotion, type WemiFaceProps } from "../frame";
import { WemiAvatar, WemiGlyph } from "./WemiAvatar";

export function AtmosphereFace(props: WemiFaceProps) {
  const { atmosphere } = useAtmosphere();
  return <WemiAvatar hue={atmosphere} {...props} />;
}

// The glyph at 18 pixels, still, and given the "wemi" gesture when the pointer enters its link or the
// link takes the keyboard's focus, as the other links' icons are.
export function PersonaGlyph() {
  const { atmosphere } = useAtmosphere();
  const ref = useRef<HTMLSpanElement>(null);
  useIconMotion(ref, "wemi");
  return (
    <span ref={ref} className="persona-glyph">
      <WemiGlyph hue={atmosphere} size={18} />
    </span>
  );
}

const SLOTS = { WemiFace: AtmosphereFace, wemiGlyph: <PersonaGlyph /> };

export function FaceSlot({ children }: { children?: ReactNode }) {
  return <FrameSlotsProvider value={SLOTS}>{children}</FrameSlotsProvider>;
}
