// A short tactile cue: "alignment" when something lands or succeeds, "generic" when something fails or
// is merely confirmed. Fire and forget: nothing is awaited, and a failure is never shown or retried.
import { invoke } from "./invoke";
import { isDesktop } from "./transport";

export type HapticPattern = "alignment" | "level" | "generic";

export function haptic(pattern: HapticPattern = "generic"): void {
  if (!isDesktop()) return;
  invoke("haptic", { pattern }).catch(() => {});
}
