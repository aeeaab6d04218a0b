import { MoreHorizontal } from "lucide-react";
import "./connections.css";
import { DropdownMenu } from "radix-ui";
import { useEffect, useId, useRef, type ReactNode } from "react";
import { SUPPORT_EMAIL } from "../update";
import { IconButton, cx, StatusMark, type MarkStatus } from "../ui";
import { ServiceMark, type Service } from "./ServiceMark";

export type ConnectionState = MarkStatus;

export interface ConnectionMenuItem {
  label: string;
  onSelect: () => void;
  destructive?: boolean;
  disabled?: boolean;
}

export interface ConnectionFix {
  title: ReactNode;
  body: ReactNode;
}

export interface ConnectionRowProps {
  name: string;
  service?: Service | null;
  letter?: string;
  state: ConnectionState;
  // The status chip's detail ("synced 5 min ago").
  detail?: ReactNode;
  // What the connection brings, what it found, and what leaves this computer for it.
  brings: ReactNode;
  figures?: ReactNode;
  leaves: ReactNode;
  actions?: ReactNode;
  menu?: ReadonlyArray<ConnectionMenuItem>;
  // At most one of these stands under the text.
  fix?: ConnectionFix | null;
  passed?: ReactNode;
  form?: ReactNode;
  busy?: boolean;
  className?: string;
}

const FOCUSABLE_BUTTON = "button:not([disabled])";

// One connection: the service's mark, the text (name, status, what it brings, what it found, what
// leaves this computer) and the actions, with a fix, a passed check or an open setup form under the
// text. When an open form closes, focus goes back to the row's first enabled button, else its name.
export function ConnectionRow(props: ConnectionRowProps) {
  const { name, service, letter, state, detail, brings, figures, leaves, actions, menu, fix, passed, form, busy = false, className } = props;
  const headingId = useId();
  const root = useRef<HTMLElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const hadForm = useRef(false);
  const hasForm = form !== undefined && form !== null && form !== false;
  useEffect(() => {
    if (hadForm.current && !hasForm) {
      const button = root.current?.querySelector<HTMLElement>(`.connection-row-actions ${FOCUSABLE_BUTTON}`);
      (button ?? heading.current)?.focus();
    }
    hadForm.current = hasForm;
  }, [hasForm]);
  return (
    <section ref={root} className={cx("connection-row", className)} aria-labelledby={headingId} data-state={state} aria-busy={busy || undefined}>
      <ServiceMark service={service} name={name} letter={letter} off={state === "off"} className="connection-row-mark" />
      <div className="connection-row-text">
        <div className="connection-row-head">
          <h3 ref={heading} id={headingId} tabIndex={-1} className="type-body-strong connection-row-name">
            {name}
          </h3>
          <StatusMark status={state} detail={detail} className="connection-row-status" />
        </div>
        <p className="type-small connection-row-brings">{brings}</p>
        {figures && <p className="type-small num connection-row-figures">{figures}</p>}
        <p className="type-small connection-row-leaves">{leaves}</p>
      </div>
      {(actions || (menu && menu.length > 0)) && (
        <div className="connection-row-actions">
          {actions}
          {menu && menu.length > 0 && <RowMenu name={name} items={menu} />}
        </div>
      )}
      {hasForm ? (
        <div className="connection-row-under">{form}</div>
      ) : fix ? (
        <div className="connection-row-under connection-row-fix" role="note">
          <p className="type-body-strong connection-row-fix-title">{fix.title}</p>
          <div className="type-small">{fix.body}</div>
          <p className="type-small">
            Still stuck? Email <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a>.
          </p>
        </div>
      ) : passed ? (
        <p className="connection-row-under type-small connection-row-passed">{passed}</p>
      ) : null}
      {busy && (
        <div className="connection-row-busy" role="status">
          <span className="type-small">{`Checking ${name}`}</span>
        </div>
      )}
    </section>
  );
}

function RowMenu({ name, items }: { name: string; items: ReadonlyArray<ConnectionMenuItem> }) {
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <IconButton label={`More for ${name}`} aria-haspopup="menu">
          <MoreHorizontal size={16} />
        </IconButton>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu-content" align="end" sideOffset={6}>
          {items.map((item) => (
            <DropdownMenu.Item
              key={item.label}
              className="menu-item type-control"
              data-destructive={item.destructive ? "" : undefined}
              disabled={item.disabled}
              onSelect={item.onSelect}
            >
              {item.label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export interface ConnectionGroupProps {
  label: string;
  // Hairline-separated rows instead of cards.
  flat?: boolean;
  children: ReactNode;
  className?: string;
}

// A labelled group of connection rows under a small heading.
export function ConnectionGroup({ label, flat = false, children, className }: ConnectionGroupProps) {
  const id = useId();
  return (
    <div role="group" aria-labelledby={id} className={cx("connection-group", className)} data-flat={flat ? "" : undefined}>
      <h3 id={id} className="type-label connection-group-label">
        {label}
      </h3>
      <div className="connection-group-rows">{children}</div>
    </div>
  );
}
