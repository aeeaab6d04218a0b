import { useEffect } from "react";
import { Link } from "react-router";
import {
  Button,
  clock24,
  conversationPage,
  DetailPanel,
  noticeActions,
  openExternal,
  routes,
  shortDate,
  SkeletonCard,
  useApp,
  useCanvasSite,
  useLoader,
  useNotices,
} from "../frame";
import { canvasConversation, type OpenedConversation } from "./canvasFeed";
import "./courses.css";

// The Canvas inbox viewer Today hosts at ?message=: one conversation read whole from Canvas, without
// marking it read there; what the student has seen is kept on this computer. Bodies are text
// paragraphs, never HTML, and nothing is ever sent to Canvas.

export function MessageReader({ id, onClose }: { id: string; onClose: () => void }) {
  const app = useApp();
  const { feed } = useNotices();
  const base = useCanvasSite();
  const connected = app.live.canvasConfigured;
  const loaded = useLoader<OpenedConversation | null>(`${connected}:${id}`, () => (connected ? canvasConversation(id) : Promise.resolve(null)));
  const entry = feed.conversations.find((c) => c.id === id) ?? null;
  const conversation = loaded.data ?? null;

  // Seen here up to its newest message; Canvas keeps it as it was.
  useEffect(() => {
    if (!conversation) return;
    const at = conversation.messages.find((m) => m.at)?.at ?? entry?.lastAt ?? new Date().toISOString();
    noticeActions.seeConversation(conversation.id, at);
  }, [conversation, entry?.lastAt]);

  const courseId = conversation?.courseId ?? entry?.courseId ?? null;
  const byCourse = courseId !== null ? app.units.find((u) => u.courseId !== undefined && u.courseId !== null && String(u.courseId) === String(courseId)) : undefined;
  const context = (entry?.contextName ?? "").toUpperCase();
  const unit = byCourse?.code ?? (context ? app.units.find((u) => context.includes(u.code.toUpperCase()))?.code : undefined) ?? null;
  const title = conversation?.subject?.trim() || entry?.subject?.trim() || "Message";
  const page = conversationPage(base, id);
  const actions = page ? (
    <Button variant="outline" size="sm" onClick={() => void openExternal(page).catch(() => {})}>
      Open in Canvas
    </Button>
  ) : undefined;

  let body;
  if (!connected) {
    body = (
      <div className="today-reader-state">
        <p className="type-body">Messages come from Canvas. Connect it to read them here.</p>
        <Link className="btn" data-variant="outline" data-size="sm" to={routes.settings("connections")}>
          Open settings
        </Link>
      </div>
    );
  } else if (loaded.loading) {
    body = (
      <>
        <SkeletonCard rows={3} label="Loading the message" />
        <SkeletonCard rows={2} label="Loading the message" />
      </>
    );
  } else if (loaded.error !== null || !conversation) {
    const error = loaded.error && loaded.error !== "Could not load" ? loaded.error : "Canvas did not answer";
    body = (
      <div role="alert" className="today-reader-state">
        <p className="type-body-strong">The message did not load</p>
        <p className="type-body">{`${error.replace(/[.!?]$/, "")}. It is still in your Canvas Inbox.`}</p>
        <Button variant="outline" size="sm" onClick={loaded.reload}>
          Retry
        </Button>
      </div>
    );
  } else {
    body = (
      <>
        {conversation.messages.length === 0 ? (
          <p className="type-body">No messages in this conversation.</p>
        ) : (
          <ol className="today-posts message-reader-messages">
            {conversation.messages.map((m) => {
              const at = m.at ? new Date(m.at) : null;
              const when = at && !Number.isNaN(at.getTime()) ? `${shortDate(at)}, ${clock24(at)}` : "Date not given";
              const lines = m.body.split("\n").filter((l) => l.trim() !== "");
              return (
                <li key={m.id}>
                  <article className="today-post message-reader-message">
                    <p className="type-small today-post-meta">
                      <span className="type-body-strong">{m.from ?? "Canvas"}</span> {when}
                    </p>
                    <div className="message-reader-body">
                      {lines.length === 0 ? (
                        <p className="type-body">No text in this one.</p>
                      ) : (
                        lines.map((line, i) => (
                          <p key={i} className="type-body">
                            {line}
                          </p>
                        ))
                      )}
                    </div>
                    {m.attachments.length > 0 && <p className="type-small">{`Attached in Canvas: ${m.attachments.join(", ")}`}</p>}
                  </article>
                </li>
              );
            })}
          </ol>
        )}
        <p className="type-small message-reader-note">Tuvora only reads your messages. Reply in Canvas.</p>
      </>
    );
  }

  return (
    <DetailPanel label="Inbox message" title={title} meta={unit ?? "Canvas Inbox"} actions={actions} onClose={onClose}>
      {body}
    </DetailPanel>
  );
}
