import { platformWording } from "../../platform";
import { ATMOSPHERE_LABELS, ATMOSPHERES, THEME_LABELS, useAtmosphere, useTheme, type Atmosphere, type Theme } from "../../theme";
import { Segmented, Card } from "../../ui";
import { SettingsRow } from "../SettingsRow";
import { useConfirm } from "../confirm";
import { confirmedChange } from "../useCardSettings";

const THEME_ORDER: readonly Theme[] = ["system", "light", "dark"];

export function AppearanceCard() {
  const confirm = useConfirm();
  const { theme, resolved, setTheme } = useTheme();
  const { atmosphere, setAtmosphere } = useAtmosphere();

  const chooseTheme = (next: Theme) =>
    confirmedChange(confirm, theme, next, setTheme, platformWording(next === "system" ? "Theme follows your Mac" : `Theme set to ${THEME_LABELS[next]}`));
  const chooseAtmosphere = (next: Atmosphere) =>
    confirmedChange(confirm, atmosphere, next, setAtmosphere, next === "off" ? "Atmosphere off" : `Atmosphere set to ${ATMOSPHERE_LABELS[next]}`);

  return (
    <Card title="Appearance" className="settings-card">
      <SettingsRow
        label="Theme"
        description={platformWording(
          theme === "system" ? `Following your Mac, which is ${resolved} right now.` : "Light or dark whatever your Mac is set to.",
        )}
        control={() => (
          <Segmented label="Theme" size="sm" value={theme} onChange={chooseTheme} options={THEME_ORDER.map((t) => ({ value: t, label: THEME_LABELS[t] }))} />
        )}
      />
      <SettingsRow
        label="Atmosphere"
        description={
          atmosphere === "off"
            ? "Off: every page starts on the plain background."
            : "The colour at the top of Today, Units, Revise and Wemi's home. A unit's own pages take that unit's colour."
        }
        control={() => (
          <Segmented
            label="Atmosphere"
            size="sm"
            value={atmosphere}
            onChange={chooseAtmosphere}
            options={ATMOSPHERES.map((a) => ({ value: a, label: ATMOSPHERE_LABELS[a] }))}
          />
        )}
      />
    </Card>
  );
}
