import { ChevronsUpDown } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useHref, useNavigate } from "react-router";
import { useApp, useFrameSlots } from "../data";
import { routes } from "../routes";
import { Tooltip } from "../ui";
import { useSidebarState } from "./state";

// The sidebar's head: the product mark and name, which open the account menu.

function Mark() {
  return (
    <span className="sidebar-logo" aria-hidden="true">
      <svg viewBox="0 0 24 24" width="18" height="18">
        <path d="M5 5.5h14v3h-5.5V19h-3V8.5H5z" fill="currentColor" />
      </svg>
    </span>
  );
}

interface MenuItem {
  label: string;
  path: string;
}

export function AccountHead({ accessory }: { accessory?: ReactNode }) {
  const { open: sidebarOpen, close } = useSidebarState();
  const { account } = useFrameSlots();
  const { live } = useApp();
  const navigate = useNavigate();
  const [menuOpen, setMenuOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  const name = account?.name || live.me?.name || null;
  const email = account?.email || null;
  const items: MenuItem[] = [
    { label: "Settings", path: routes.settings("connections") },
    { label: "Account", path: routes.settings("account") },
  ];
  if (account?.kind === "account") items.push({ label: "Sign out…", path: routes.settings("account") });

  // The menu closes with the sidebar.
  useEffect(() => {
    if (!sidebarOpen) setMenuOpen(false);
  }, [sidebarOpen]);

  useEffect(() => {
    if (!menuOpen) return;
    menuRef.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const onPointer = (e: PointerEvent | MouseEvent) => {
      const target = e.target as Node | null;
      if (target && (menuRef.current?.contains(target) || buttonRef.current?.contains(target))) return;
      setMenuOpen(false);
    };
    document.addEventListener("pointerdown", onPointer);
    document.addEventListener("mousedown", onPointer);
    return () => {
      document.removeEventListener("pointerdown", onPointer);
      document.removeEventListener("mousedown", onPointer);
    };
  }, [menuOpen]);

  const onMenuKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const entries = [...(menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = entries.indexOf(document.activeElement as HTMLElement);
    const focus = (i: number) => entries[(i + entries.length) % entries.length]?.focus();
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        focus(at + 1);
        break;
      case "ArrowUp":
        e.preventDefault();
        focus(at < 0 ? -1 : at - 1);
        break;
      case "Home":
        e.preventDefault();
        focus(0);
        break;
      case "End":
        e.preventDefault();
        focus(-1);
        break;
      case "Escape":
        e.preventDefault();
        setMenuOpen(false);
        buttonRef.current?.focus();
        break;
      case "Tab":
        setMenuOpen(false);
        break;
    }
  };

  const choose = (path: string) => {
    setMenuOpen(false);
    close();
    navigate(path);
  };

  const button = (
    <button
      ref={buttonRef}
      type="button"
      className="sidebar-head-button"
      aria-label={name ? `Tuvora, ${name}: account menu` : "Tuvora: account menu"}
      aria-haspopup="menu"
      aria-expanded={menuOpen}
      onClick={() => setMenuOpen((o) => !o)}
    >
      <Mark />
      {sidebarOpen && (
        <>
          <span className="sidebar-product">Tuvora</span>
          <ChevronsUpDown size={14} aria-hidden="true" className="sidebar-head-chevron" />
        </>
      )}
    </button>
  );

  return (
    <div className="sidebar-head">
      {sidebarOpen ? button : <Tooltip content="Tuvora" side="right">{button}</Tooltip>}
      {accessory}
      {menuOpen && (
        <div ref={menuRef} role="menu" aria-label="Account" className="account-menu mat-pop" onKeyDown={onMenuKey}>
          {(name || email) && (
            <div className="account-menu-heading" role="presentation">
              {name && <span className="type-body-strong">{name}</span>}
              {email && <span className="type-small account-menu-email">{email}</span>}
            </div>
          )}
          {items.map((item) => (
            <MenuLink key={item.label} item={item} onChoose={choose} />
          ))}
        </div>
      )}
    </div>
  );
}

function MenuLink({ item, onChoose }: { item: MenuItem; onChoose: (path: string) => void }) {
  const href = useHref(item.path);
  return (
    <a
      role="menuitem"
      tabIndex={-1}
      href={href}
      className="account-menu-item"
      onClick={(e) => {
        e.preventDefault();
        onChoose(item.path);
      }}
    >
      {item.label}
    </a>
  );
}
