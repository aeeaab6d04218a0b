// The assistant button the frame places in its sidebar: Wemi's face, thinking while a turn runs and
// listening while the panel or the assistant page is open; it opens and closes the panel.
import { platformWording, useFrameSlots, type WemiAvatarProps } from "../../frame";
import { useAssistantBusy } from "./state";
import "./assistant.css";

export const ASK_LABEL = "Ask Wemi";

export function AssistantButton({ open, onPage, onToggle, buttonRef }: WemiAvatarProps) {
  const busy = useAssistantBusy();
  const { WemiFace } = useFrameSlots();
  const title = platformWording(busy ? "Wemi is working. Ask Wemi (⌘J)" : "Ask Wemi (⌘J)");
  const onPress = () => {
    if (onPage) {
      document.querySelector<HTMLTextAreaElement>(".wemi-page textarea, #agent-panel textarea")?.focus();
      return;
    }
    onToggle();
  };
  return (
    <button
      ref={buttonRef}
      type="button"
      className="wemi-avatar-button"
      aria-label={ASK_LABEL}
      title={title}
      aria-controls="agent-panel"
      aria-expanded={onPage ? undefined : open}
      aria-describedby={busy ? "wemi-working" : undefined}
      onClick={onPress}
    >
      {WemiFace ? <WemiFace size={28} state={busy ? "thinking" : open || onPage ? "listening" : "idle"} /> : ASK_LABEL}
      {busy && (
        <span id="wemi-working" hidden>
          Wemi is working
        </span>
      )}
    </button>
  );
}
