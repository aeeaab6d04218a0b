import { isOn, MAC_WIDGETS_EVENT } from "../../settingsStore";
import { OnOff, Card } from "../../ui";
import { RowPlaceholders, SettingsRow } from "../SettingsRow";
import { useConfirm } from "../confirm";
import { confirmedChange, useCardSettings, writeSettings } from "../useCardSettings";

// The desktop widgets: "Next up" and "Due soon" are windows of their own that start with the
// desktop session, so the card says that rather than how a widget gallery works.
export function WidgetsCard() {
  const confirm = useConfirm();
  const [on, setOn] = useCardSettings<boolean>((s) => isOn(s.macWidgets), true);

  const apply = async (next: boolean) => {
    setOn(next);
    await writeSettings([["macWidgets", next ? "on" : "off"]]);
    window.dispatchEvent(new Event(MAC_WIDGETS_EVENT));
  };
  const change = (next: boolean) => confirmedChange(confirm, on, next, (v) => void apply(v), next ? "Widgets on" : "Widgets off");

  return (
    <Card title="Widgets" className="settings-card">
      {on === null ? (
        <RowPlaceholders />
      ) : (
        <>
          <SettingsRow
            label="Desktop widgets"
            description="Your next class and what is due, on your desktop. Off, the widgets say so and show nothing about your semester."
            control={() => <OnOff label="Desktop widgets" size="sm" on={on} onChange={change} />}
          />
          <SettingsRow
            label="Add a widget"
            description="Next up and Due soon open on your desktop each time you log in, as two small windows of their own. Turn them off here and they say so instead."
          />
        </>
      )}
    </Card>
  );
}
