// The Wemi section's first cards: where Wemi lives (with the notch's behaviour while it lives
// there) and Wemi's colour. Both only work inside the desktop application, which places Wemi.
import { useEffect, useState } from "react";
import { isDesktopShell, OnOff, platformWording, readSettings, Segmented, SettingsRow, writeSetting } from "../frame";
import { ACCENTS, HOMES, NO_NOTCH_LOOKS, readAccent, readHome, readLook, readNoNotch, readPeek, readSneak, type Accent, type Home, type NoNotchLook } from "./appearance";
import { applyHome, notchStatus, onHome, sendAppearance, type NotchStatus } from "./bridge";

const HOME_LABELS = { notch: "Notch", orb: "Floating orb", menubar: "Menu bar only" } as const;
const NO_NOTCH_LABELS = { nothing: "Nothing", pill: "Pill", orb: "Orb" } as const;
const ACCENT_LABELS = { navy: "Navy", teal: "Teal", moss: "Moss", violet: "Violet" } as const;

type Shown = Exclude<Home, "auto">;

// "auto" shows the home the notch status reports, or the notch without a status.
export function shownHome(home: Home, status: NotchStatus | null): Shown {
  if (home !== "auto") return home;
  const reported = status?.home;
  return reported === "orb" || reported === "menubar" || reported === "notch" ? reported : "notch";
}

export function homeNote(home: Shown, noNotch: NoNotchLook, status: NotchStatus | null): string {
  if (home === "orb") return "Wemi floats over your windows. Drag it to any edge and it stays there.";
  if (home === "menubar") return platformWording("Wemi is only in the menu bar. Click its icon or press ⌘⇧O to open it.");
  if (status?.notch ?? true) return platformWording("Wemi sits in the notch and takes no screen. Click it, swipe down on it, or press ⌘⇧O to open it.");
  const says = {
    pill: "This Mac has no notch right now, so Wemi is a small pill under the menu bar.",
    nothing: "This Mac has no notch right now, so Wemi is only in the menu bar.",
    orb: "This Mac has no notch right now, so Wemi is the floating orb.",
  };
  return platformWording(says[noNotch]);
}

interface Placement {
  home: Home;
  noNotch: NoNotchLook;
  peek: "hover" | "click";
  sneak: boolean;
}

export function CompanionPlacementCard() {
  const [place, setPlace] = useState<Placement>({ home: "auto", noNotch: "orb", peek: "hover", sneak: true });
  const [status, setStatus] = useState<NotchStatus | null>(null);
  useEffect(() => {
    if (!isDesktopShell()) return;
    void readSettings()
      .then((s) => setPlace({ home: readHome(s.wemiHome), noNotch: readNoNotch(s.wemiNoNotch), peek: readPeek(s.wemiPeek), sneak: readSneak(s.wemiSneak) }))
      .catch(() => {});
    void notchStatus().then(setStatus);
    return onHome(setStatus);
  }, []);
  if (!isDesktopShell()) return null;

  // Until the settings are read (and when they cannot be) the card shows the defaults, with this
  // platform's own look for displays without a notch: the floating orb.
  // The card changes at once; the store and the placement follow, and failures are ignored.
  const change = (next: Partial<Placement>, key: string, value: string) => {
    setPlace((p) => ({ ...p, ...next }));
    void writeSetting(key, value)
      .then(() => applyHome())
      .then(() => notchStatus())
      .then((s) => s && setStatus(s))
      .catch(() => {});
  };
  const home = shownHome(place.home, status);
  return (
    <>
      <SettingsRow
        label="Where Wemi lives"
        description={homeNote(home, place.noNotch, status)}
        control={() => (
          <Segmented label="Where Wemi lives" size="sm" value={home} onChange={(h) => change({ home: h }, "wemiHome", h)} options={HOMES.map((h) => ({ value: h, label: HOME_LABELS[h] }))} />
        )}
      />
      {home === "notch" && (
        <>
          <SettingsRow
            label="Open on hover"
            description="Rest the pointer on the notch and it peeks. It only ever opens fully on a click, a two finger swipe down, or the keyboard shortcut."
            control={() => (
              <Segmented
                label="Open on hover"
                size="sm"
                value={place.peek}
                onChange={(p) => change({ peek: p }, "wemiPeek", p)}
                options={[
                  { value: "hover", label: "Peek on hover" },
                  { value: "click", label: "Click only" },
                ]}
              />
            )}
          />
          <SettingsRow
            label="Sneak peeks"
            description="One line drops from the notch for four seconds when Wemi has something to tell you. It never shows a mark."
            control={() => <OnOff label="Sneak peeks" size="sm" on={place.sneak} onChange={(on) => change({ sneak: on }, "wemiSneak", on ? "on" : "off")} />}
          />
          <SettingsRow
            label="Displays without a notch"
            description="Used when Wemi lives in the notch and none is on screen: an external monitor, or the lid closed."
            control={() => (
              <Segmented
                label="Displays without a notch"
                size="sm"
                value={place.noNotch}
                onChange={(n) => change({ noNotch: n }, "wemiNoNotch", n)}
                options={NO_NOTCH_LOOKS.map((n) => ({ value: n, label: NO_NOTCH_LABELS[n] }))}
              />
            )}
          />
        </>
      )}
    </>
  );
}

export function CompanionColourCard() {
  const [accent, setAccent] = useState<Accent>("navy");
  const [look, setLook] = useState("ring");
  useEffect(() => {
    if (!isDesktopShell()) return;
    void readSettings()
      .then((s) => {
        setAccent(readAccent(s.wemiAccent));
        setLook(readLook(s.wemiLook));
      })
      .catch(() => {});
  }, []);
  if (!isDesktopShell()) return null;
  return (
    <SettingsRow
      label="Wemi's colour"
      control={() => (
        <Segmented
          label="Wemi's colour"
          size="sm"
          value={accent}
          onChange={(a) => {
            setAccent(a);
            // Every companion window recolours at once; the store follows.
            sendAppearance({ look, accent: a });
            void writeSetting("wemiAccent", a).catch(() => {});
          }}
          options={ACCENTS.map((a) => ({ value: a, label: ACCENT_LABELS[a] }))}
        />
      )}
    />
  );
}
