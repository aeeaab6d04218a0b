// The memory screen's parts that need the open chat: the card that distils it, Resume on saved
// chats (which opens the panel on the resumed chat), ", open now" and the notes the chat cites.
import { useState } from "react";
import { Button, Card, useAssistantOpen } from "../../frame";
import { MemorySection } from "../chats";
import { useAssistant, useOptionalAssistant } from "./state";

export function DistilCard() {
  const a = useAssistant();
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const draft = a.memoryDraft();
  const messages = a.chat.filter((m) => m.role === "user" || m.role === "ai").length;
  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      setSaved((await a.saveCurrentMemory()).topic);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Card title="Distil this conversation" meta={messages > 0 ? `${messages} messages` : "No chat open"} className="memory-card" aria-label="Distil this conversation">
      {draft ? (
        <>
          <p className="type-body-strong">{draft.topic}</p>
          {draft.units.length > 0 && (
            <p className="type-small">
              {draft.units.map((u) => (
                <span key={u} className="memory-tag">
                  {u}
                </span>
              ))}
            </p>
          )}
          <p className="type-small">
            {draft.turns} turns in, {draft.established.length} points out
          </p>
          {draft.established.length > 0 ? (
            <ul className="memory-points">
              {draft.established.map((p) => (
                <li key={p}>{p}</li>
              ))}
            </ul>
          ) : (
            <p className="type-small">Nothing in this conversation reads as settled yet.</p>
          )}
          <div className="memory-actions">
            <Button size="sm" variant="primary" disabled={saving || a.incognito} onClick={() => void save()}>
              Save memory
            </Button>
            {a.incognito && <span className="type-small">Incognito is on, so nothing is saved</span>}
          </div>
          {saved && <p className="type-small">Saved as “{saved}”</p>}
          {error && <p className="type-small memory-error">{error}</p>}
        </>
      ) : (
        <>
          <p className="type-body-strong">Nothing to distil yet</p>
          <p className="type-small">Ask Wemi something first, then distil what it settled into one memory note.</p>
        </>
      )}
    </Card>
  );
}

// Settings → Memory with the open chat: resuming a saved chat takes it up in the panel.
export function AssistantMemorySection() {
  return useOptionalAssistant() ? <WithOpenChat /> : <MemorySection />;
}

function WithOpenChat() {
  const a = useAssistant();
  const opener = useAssistantOpen();
  const resume = (id: string) => {
    void a.resume(id).then(
      () => opener.setOpen(true),
      () => {},
    );
  };
  return <MemorySection openChatId={a.conversationId} onResume={resume} cited={a.citedMemories.map((n) => n.id)} distil={<DistilCard />} />;
}
