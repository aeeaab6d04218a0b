import { useEffect, useMemo, useRef } from "react";
import { Link } from "react-router";
import { useApp } from "../data";
import { clock24, shortDate } from "../dates";
import { openExternal } from "../links";
import { DetailPanel, postNoticeId, canvasUnits, useAnnouncements, courseAnnouncementsPage, type Post } from "../notices";
import { routes } from "../routes";
import { useCanvasSite } from "../settingsStore";
import { Button, SkeletonCard } from "../ui";

// The announcements of the student's Canvas units in the side panel, opened from Today with
// ?read= naming one announcement (or "all" for the top).

export function AnnouncementReader({ read, onClose }: { read: string; onClose: () => void }) {
  const app = useApp();
  const base = useCanvasSite();
  const units = useMemo(() => canvasUnits(app), [app]);
  const asked = useRef<HTMLElement | null>(null);

  const connected = app.live.canvasConfigured;
  const { load, retry } = useAnnouncements(connected && units.length > 0, units);
  const posts: Post[] = load.kind === "ready" ? load.posts : [];
  const failedUnits = load.kind === "ready" ? load.failed : [];

  // The reference is an announcement's digest id, or the key its notice carries.
  const target = read === "all" ? null : (posts.find((p) => postNoticeId(p) === read || postNoticeId(p).endsWith(`:${read}`)) ?? null);
  useEffect(() => {
    asked.current?.scrollIntoView?.({ block: "nearest" });
  }, [target]);

  const fromUnits = new Set(posts.map((p) => p.unit)).size;
  const meta = posts.length > 0 ? `${posts.length} from ${fromUnits} unit${fromUnits === 1 ? "" : "s"}` : "Canvas";
  const courseOf = (unit: string) => units.find((u) => u.code === unit)?.courseId ?? null;
  const page = target ? courseAnnouncementsPage(base, courseOf(target.unit)) : null;
  const actions = page ? (
    <Button variant="outline" size="sm" onClick={() => void openExternal(page)}>
      Open in Canvas
    </Button>
  ) : undefined;

  let body;
  if (!connected) {
    body = (
      <div className="today-reader-state">
        <p className="type-body">Announcements come from Canvas. Connect it to read them here.</p>
        <Link className="btn" data-variant="outline" data-size="sm" to={routes.settings("connections")}>
          Open settings
        </Link>
      </div>
    );
  } else if (units.length === 0) {
    body = (
      <p className="type-body">
        {app.units.length > 0 ? "None of your units are on Canvas, so there are no announcements to read." : "No units yet, so there are no announcements to read."}
      </p>
    );
  } else if (load.kind === "loading") {
    body = (
      <>
        <SkeletonCard rows={3} label="Loading announcements" />
        <SkeletonCard rows={2} label="Loading announcements" />
      </>
    );
  } else if (load.kind === "error") {
    body = (
      <div role="alert" className="today-reader-state">
        <p className="type-body-strong">Announcements did not load</p>
        <p className="type-body">{load.message}. Check your Canvas token in Settings, then retry.</p>
        <Button variant="outline" size="sm" onClick={retry}>
          Retry
        </Button>
      </div>
    );
  } else {
    body = (
      <>
        {failedUnits.length > 0 && (
          <div role="alert" className="today-reader-state">
            <p className="type-small">Could not read {failedUnits.join(", ")}.</p>
            <Button variant="outline" size="sm" onClick={retry}>
              Retry
            </Button>
          </div>
        )}
        {posts.length === 0 ? (
          <p className="type-body">Your units have not posted any announcements.</p>
        ) : (
          <ol className="today-posts">
            {posts.map((post) => {
              const posted = post.postedAt ? new Date(post.postedAt) : null;
              const isTarget = post === target;
              return (
                <li key={post.id}>
                  <article
                    ref={isTarget ? (el) => void (asked.current = el) : undefined}
                    className="today-post"
                    data-asked={isTarget ? "" : undefined}
                    aria-current={isTarget ? "true" : undefined}
                  >
                    <p className="type-small today-post-meta">
                      <span className="type-mono">{post.unit}</span> {posted ? `${shortDate(posted)}, ${clock24(posted)}` : "Date not given"}
                    </p>
                    <h3 className="type-body-strong">{post.title}</h3>
                    {post.body.length === 0 ? (
                      <p className="type-body">No text in this one.</p>
                    ) : (
                      post.body.map((para, i) => (
                        <p key={i} className="type-body">
                          {para}
                        </p>
                      ))
                    )}
                  </article>
                </li>
              );
            })}
          </ol>
        )}
      </>
    );
  }

  return (
    <DetailPanel label="Announcements" title="Announcements" meta={meta} actions={actions} onClose={onClose}>
      {body}
    </DetailPanel>
  );
}
