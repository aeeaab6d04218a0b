import { Bell } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { Link } from "react-router";
import {
  Button,
  canvasUnits,
  digestActions,
  noticeActions,
  Popover,
  PopoverContent,
  PopoverTrigger,
  RollingNumber,
  routes,
  rowTime,
  Skeleton,
  Tooltip,
  UnitCodeChip,
  useApp,
  useDigest,
  useNotices,
  type Notice,
} from "../frame";
import { hideToast, noticeLists, rowLine, SHOWN_NOTICES, useOpenOnToday } from "./notifications";
import { canMarkNotForMe } from "./units";
import "./courses.css";

// The bell in the header and the notifications panel it opens: Canvas announcements, inbox
// messages and released marks in one list. Nothing here writes to Canvas.

export interface PanelProps {
  now: Date;
  openRead: (ref: string) => void;
  openMessage: (id: string) => void;
}

export function NotificationsBell() {
  const app = useApp();
  const notices = useNotices();
  const digest = useDigest();
  const [open, setOpen] = useState(false);
  const lists = useMemo(() => noticeLists(app, notices, digest), [app, notices, digest]);
  const onToday = useOpenOnToday();
  const unread = lists.unread;
  const label = unread > 0 ? `Notifications, ${unread} unread` : "Notifications";
  const close = (go: () => void) => {
    setOpen(false);
    go();
  };
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <Tooltip content={label}>
        <PopoverTrigger asChild>
          <Button variant="ghost" size="icon-sm" aria-label={label} className="notifications-bell">
            <Bell size={16} aria-hidden="true" />
            {unread > 0 && <span className="notifications-dot" aria-hidden="true" />}
          </Button>
        </PopoverTrigger>
      </Tooltip>
      <PopoverContent
        side="bottom"
        align="end"
        sideOffset={8}
        className="notifications-popover"
        style={{ width: "min(440px, calc(100vw - 24px))", maxHeight: "min(72vh, 620px)" }}
        aria-label="Notifications"
      >
        <NotificationsPanel
          now={app.today}
          openRead={(ref) => close(() => onToday.openRead(ref))}
          openMessage={(id) => close(() => onToday.openMessage(id))}
        />
      </PopoverContent>
    </Popover>
  );
}

export function NotificationsPanel({ now, openRead, openMessage }: PanelProps) {
  const app = useApp();
  const notices = useNotices();
  const digest = useDigest();
  const lists = useMemo(() => noticeLists(app, notices, digest), [app, notices, digest]);
  const [all, setAll] = useState(false);
  const [showHidden, setShowHidden] = useState(false);
  const allButton = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const units = useMemo(() => canvasUnits(app), [app]);
  const connected = app.live.canvasConfigured;
  const { feed } = notices;

  const markAllRead = () => {
    digestActions.markSeen({ kinds: ["announcement", "mark"] });
    noticeActions.seeAllMessages();
    allButton.current?.focus();
  };

  const hide = (n: Notice) => {
    noticeActions.hide(n.id);
    app.toast(hideToast(n.title), () => noticeActions.show(n.id));
  };

  const reveal = (n: Notice) => {
    digestActions.reveal(n.id);
    requestAnimationFrame(() => list.current?.querySelector<HTMLElement>(`[data-notice="${CSS.escape(n.id)}"]`)?.focus());
  };

  const stream = new Set(notices.hidden);
  const shown = all ? lists.shown : lists.shown.slice(0, SHOWN_NOTICES);
  const problems = [
    feed.failedUnits.length > 0 ? `Could not read announcements for ${feed.failedUnits.join(", ")}.` : null,
    feed.inboxFailed ? "Canvas messages did not load." : null,
  ].filter((p): p is string => p !== null);

  let body;
  if (!connected) {
    body = <p className="type-body notifications-empty">Announcements, messages and released marks show here once Canvas is connected.</p>;
  } else if (app.live.state === "live" && feed.state !== "ready" && lists.shown.length === 0) {
    body = (
      <ul className="notifications-list" aria-label="Loading notifications">
        {[0, 1, 2].map((i) => (
          <li key={i} className="notifications-row">
            <Skeleton className="notifications-placeholder" />
          </li>
        ))}
      </ul>
    );
  } else if (lists.shown.length === 0) {
    body = <p className="type-body notifications-empty">Nothing new. Announcements, messages and released marks from your units show here.</p>;
  } else {
    body = (
      <>
        <ul className="notifications-list" ref={list}>
          {shown.map((n) => (
            <NoticeRow key={n.id} notice={n} now={now} onOpenRead={openRead} onOpenMessage={openMessage} onHide={hide} onReveal={reveal} />
          ))}
        </ul>
        {lists.shown.length > SHOWN_NOTICES && (
          <Button variant="ghost" size="sm" onClick={() => setAll((a) => !a)}>
            {all ? "Show fewer" : `Show all ${lists.shown.length}`}
          </Button>
        )}
      </>
    );
  }

  return (
    <div className="notifications-panel">
      <div className="notifications-head">
        <h2 className="type-body-strong">Notifications</h2>
        <div className="notifications-head-actions">
          <Button ref={allButton} variant="ghost" size="sm" onClick={() => openRead("all")}>
            All announcements
          </Button>
          {lists.unread > 0 && (
            <Button variant="ghost" size="sm" onClick={markAllRead}>
              Mark all read
            </Button>
          )}
        </div>
      </div>
      <div className="notifications-body">
        {body}
        {connected && problems.length > 0 && (
          <div role="alert" className="notifications-problems">
            {problems.map((p) => (
              <p key={p} className="type-small">
                {p}
              </p>
            ))}
            <Button variant="outline" size="sm" onClick={() => void noticeActions.retry(units.length > 0 ? units : [])}>
              Try again
            </Button>
          </div>
        )}
        {lists.hidden.length > 0 && (
          <div className="notifications-hidden">
            <Button variant="ghost" size="sm" aria-expanded={showHidden} onClick={() => setShowHidden((s) => !s)}>
              {`Hidden (${lists.hidden.length})`}
            </Button>
            {showHidden && (
              <ul className="notifications-list" aria-label="Hidden notifications">
                {lists.hidden.map((n) => (
                  <li key={n.id} className="notifications-row" data-hidden="">
                    <div className="notifications-row-text">
                      <p className="type-body">{n.title}</p>
                      {!stream.has(n.id) && <span className="type-small notifications-tag">Other stream</span>}
                    </div>
                    <Button variant="outline" size="sm" onClick={() => noticeActions.showAgain(n.id)}>
                      Show again
                    </Button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

interface RowProps {
  notice: Notice;
  now: Date;
  onOpenRead: (ref: string) => void;
  onOpenMessage: (id: string) => void;
  onHide: (n: Notice) => void;
  onReveal: (n: Notice) => void;
}

function NoticeRow({ notice: n, now, onOpenRead, onOpenMessage, onHide, onReveal }: RowProps) {
  const app = useApp();
  const digest = useDigest();
  const tone = n.unit ? app.unitTone(n.unit) : null;
  const time = rowTime(n.at, now);
  const chip = n.unit && tone ? <UnitCodeChip tone={tone} code={n.unit} /> : n.unit ? <span className="type-mono type-small">{n.unit}</span> : null;
  const dot = n.unread ? <span className="notifications-unread" aria-hidden="true" /> : <span className="notifications-read" aria-hidden="true" />;

  if (n.kind === "mark") {
    const item = digest.items.find((i) => i.id === n.id);
    const mark = item && item.kind === "mark" ? item.mark : null;
    const opened = digest.revealed.includes(n.id);
    const title = `Mark released: ${n.title}`;
    return (
      <li className="notifications-row" data-kind="mark">
        {dot}
        {opened ? (
          <Link className="notifications-row-main" to={routes.deadlines(n.ref)} data-notice={n.id}>
            <span className="notifications-row-top">
              {chip}
              <span className="type-body-strong notifications-title">{title}</span>
            </span>
            <span className="type-body-strong num notifications-mark">{typeof mark === "number" ? <RollingNumber value={String(mark)} /> : (mark ?? "")}</span>
          </Link>
        ) : (
          <div className="notifications-row-main" tabIndex={-1} data-notice={n.id}>
            <span className="notifications-row-top">
              {chip}
              <span className="type-body-strong notifications-title">{title}</span>
            </span>
            <Button variant="outline" size="sm" onClick={() => onReveal(n)}>
              Open to see
            </Button>
          </div>
        )}
        {canMarkNotForMe({ id: n.ref }) && (
          <Button
            variant="ghost"
            size="sm"
            className="notifications-row-aside"
            onClick={() => {
              app.setNotForMe(n.ref, true);
              app.toast(`${n.title} is hidden. It is under Not for you.`, () => app.setNotForMe(n.ref, false));
            }}
          >
            Not for me
          </Button>
        )}
      </li>
    );
  }

  const open = () => {
    if (n.kind === "announcement") {
      digestActions.markSeen({ ids: [n.id] });
      onOpenRead(n.ref);
    } else onOpenMessage(n.ref);
  };
  const line = rowLine(n);
  return (
    <li className="notifications-row" data-kind={n.kind}>
      {dot}
      <button type="button" className="notifications-row-main" onClick={open} data-notice={n.id}>
        <span className="notifications-row-top">
          {chip}
          <span className={n.unread ? "type-body-strong notifications-title" : "type-body notifications-title"}>
            {n.unread && <span className="sr-only">Unread. </span>}
            {n.title}
          </span>
          {time && <span className="type-small notifications-time">{time}</span>}
        </span>
        {line && <span className="type-small notifications-line">{line}</span>}
      </button>
      {n.kind === "announcement" && (
        <Button variant="ghost" size="sm" className="notifications-row-aside notifications-hide" onClick={() => onHide(n)}>
          Hide
        </Button>
      )}
    </li>
  );
}
