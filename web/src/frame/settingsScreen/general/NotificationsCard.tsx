import { isOn } from "../../settingsStore";
import { OnOff, Card } from "../../ui";
import { RowPlaceholders, SettingsRow } from "../SettingsRow";
import { useConfirm } from "../confirm";
import { confirmedChange, useCardSettings, writeSettings } from "../useCardSettings";

interface Quiet {
  notify: boolean;
  from: string;
  to: string;
}

const DEFAULTS: Quiet = { notify: true, from: "22:00", to: "07:00" };
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;
const time = (value: string, fallback: string) => (TIME.test(value) ? value : fallback);

// Wemi's notifications and their quiet hours. Every change writes all three keys, and every undo
// writes the three it replaced.
export function NotificationsCard() {
  const confirm = useConfirm();
  const [quiet, setQuiet] = useCardSettings<Quiet>(
    (s) => ({ notify: isOn(s.wemiNotify), from: time(s.wemiQuietFrom, DEFAULTS.from), to: time(s.wemiQuietTo, DEFAULTS.to) }),
    DEFAULTS,
  );

  const apply = (next: Quiet) => {
    setQuiet(next);
    void writeSettings([
      ["wemiNotify", next.notify ? "on" : "off"],
      ["wemiQuietFrom", next.from],
      ["wemiQuietTo", next.to],
    ]);
  };
  const change = (next: Quiet, message: string) => confirmedChange(confirm, quiet, next, apply, message);
  const changeTime = (field: "from" | "to", value: string) => {
    // A field emptied on the way to a new time is not a choice.
    if (!quiet || !TIME.test(value) || quiet[field] === value) return;
    change({ ...quiet, [field]: value }, field === "from" ? `Quiet from ${value}` : `Quiet until ${value}`);
  };

  return (
    <Card title="Notifications" className="settings-card">
      {quiet === null ? (
        <RowPlaceholders />
      ) : (
        <>
          <SettingsRow
            label="Notifications"
            description="A class about to start, a deadline tomorrow, a mark released. Each is said once."
            control={() => (
              <OnOff
                label="Notifications"
                size="sm"
                on={quiet.notify}
                onChange={(on) => change({ ...quiet, notify: on }, on ? "Notifications on" : "Notifications off")}
              />
            )}
          />
          <SettingsRow
            label="Quiet hours"
            description={
              quiet.notify ? "Nothing is shown between these times. It wraps past midnight." : "Notifications are off, so there is nothing to quiet."
            }
            control={() => (
              <span className="settings-inline">
                <input
                  type="time"
                  className="input settings-time"
                  aria-label="Quiet hours start"
                  disabled={!quiet.notify}
                  value={quiet.from}
                  onChange={(e) => changeTime("from", e.target.value)}
                />
                <span className="type-small">to</span>
                <input
                  type="time"
                  className="input settings-time"
                  aria-label="Quiet hours end"
                  disabled={!quiet.notify}
                  value={quiet.to}
                  onChange={(e) => changeTime("to", e.target.value)}
                />
              </span>
            )}
          />
        </>
      )}
    </Card>
  );
}
