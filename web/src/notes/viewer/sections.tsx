import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { IconButton } from "../../frame";
import { DocumentViewer } from "./DocumentViewer";
import type { DocumentSource } from "./open";

function PanelHead({ name, meta, onClose }: { name: string; meta?: string; onClose(): void }) {
  return (
    <div className="doc-panel-head">
      <div>
        <p className="type-label">{name}</p>
        {meta ? <p className="type-small doc-muted">{meta}</p> : null}
      </div>
      <IconButton label="Close the document" onClick={onClose}>
        <X />
      </IconButton>
    </div>
  );
}

function PagedViewer({ source }: { source: DocumentSource }) {
  const [page, setPage] = useState(1);
  return <DocumentViewer source={source} page={page} onPage={setPage} chrome="full" />;
}

// A notes file in a side panel: its name and where it lies in the notes folder, then the file.
export function NotesFileSection({ name, path, onClose }: { name: string; path: string; onClose(): void }) {
  return (
    <div className="doc-panel">
      <PanelHead name={name} meta={path} onClose={onClose} />
      <PagedViewer source={{ name, path }} />
    </div>
  );
}

export interface ChatAttachment {
  key: string;
  name: string;
  // Where the file was saved in the notes folder, when it was.
  vaultPath?: string | null;
}

// A file attached to a chat: from the notes folder when it was saved there, else from the bytes the
// chat kept of it, which may be gone.
export function ChatAttachmentSection({
  attachment,
  loadBytes,
  onClose,
}: {
  attachment: ChatAttachment;
  loadBytes(key: string): Promise<Uint8Array | null>;
  onClose(): void;
}) {
  const [bytes, setBytes] = useState<Uint8Array | null | undefined>(attachment.vaultPath ? null : undefined);
  useEffect(() => {
    if (attachment.vaultPath) return;
    let live = true;
    setBytes(undefined);
    loadBytes(attachment.key).then(
      (b) => live && setBytes(b),
      () => live && setBytes(null),
    );
    return () => {
      live = false;
    };
  }, [attachment.key, attachment.vaultPath, loadBytes]);
  let body;
  if (attachment.vaultPath) body = <PagedViewer source={{ name: attachment.name, path: attachment.vaultPath }} />;
  else if (bytes === undefined) body = <p className="doc-muted type-small">Opening {attachment.name}…</p>;
  else if (bytes === null) body = <p className="doc-muted">This file was only held for the chat it came in, and it is gone now.</p>;
  else body = <PagedViewer source={{ key: attachment.key, name: attachment.name, bytes }} />;
  return (
    <div className="doc-panel">
      <PanelHead name={attachment.name} meta={attachment.vaultPath ?? undefined} onClose={onClose} />
      {body}
    </div>
  );
}
