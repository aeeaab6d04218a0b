import { useEffect, useState } from "react";
import { ReadyMark } from "../../ready";
import { Button, OnOff, Segmented, PageHeader, TONES } from "../../ui";
import { AtmosphereBand } from "../AtmosphereBand";
import { AtmosphereProvider, useAtmosphere } from "../AtmosphereProvider";
import { Aura } from "../aura";
import { LaunchOverlay } from "../LaunchOverlay";
import { ThemeProvider, useTheme } from "../ThemeProvider";
import { ATMOSPHERE_LABELS, ATMOSPHERES, BAND_TINTS, THEME_LABELS, THEMES } from "../values";
import { installThemeBench } from "./bench";
import "./preview.css";

const themeOptions = THEMES.map((value) => ({ value, label: THEME_LABELS[value] }));
const atmosphereOptions = ATMOSPHERES.map((value) => ({ value, label: ATMOSPHERE_LABELS[value] }));

// Which parts to show: "?show=aura,bands" (both by default); "plain" leaves out the bands' grain.
function shownParts(): Set<string> {
  const show = new URLSearchParams(window.location.search).get("show");
  return new Set(show ? show.split(",") : ["aura", "bands"]);
}

function Bands() {
  return (
    <section className="theme-preview__bands" data-preview="bands">
      {(["crimson", "navy", "forest", "dusk"] as const).map((hue) => (
        <figure key={hue} className="theme-preview__band">
          <AtmosphereBand hue={hue} />
          <figcaption className="on-band type-label">{hue}</figcaption>
        </figure>
      ))}
      {BAND_TINTS.map((tint) => (
        <figure key={tint} className="theme-preview__band">
          <AtmosphereBand tint={tint} />
          <figcaption className="on-band type-label">{tint}</figcaption>
        </figure>
      ))}
      {TONES.map((tone) => (
        <figure key={tone} className="theme-preview__band">
          <AtmosphereBand hue={tone} />
          <figcaption className="on-band type-label">{tone}</figcaption>
        </figure>
      ))}
      <figure className="theme-preview__band">
        <AtmosphereBand shape="full" />
        <figcaption className="on-band type-label">full</figcaption>
      </figure>
    </section>
  );
}

function PreviewBody() {
  const [parts] = useState(shownParts);
  const { theme, resolved, setTheme } = useTheme();
  const { atmosphere, setAtmosphere } = useAtmosphere();
  const [home, setHome] = useState(true);
  const [launches, setLaunches] = useState(0);
  return (
    <div
      className="theme-preview"
      data-theme-preview=""
      data-resolved={resolved}
      data-plain={parts.has("plain") ? "" : undefined}
    >
      <section className="theme-preview__wemi" data-preview="aura">
        {parts.has("aura") && <Aura left={220} right={280} home={home} />}
        <div className="theme-preview__controls on-band">
          <PageHeader crumb="Look" title="Theme and atmosphere" meta={`${THEME_LABELS[theme]} · ${ATMOSPHERE_LABELS[atmosphere]}`} />
          <Segmented label="Theme" size="sm" value={theme} onChange={setTheme} options={themeOptions} />
          <Segmented label="Atmosphere" size="sm" value={atmosphere} onChange={setAtmosphere} options={atmosphereOptions} />
          <OnOff label="Home" size="sm" on={home} onChange={setHome} />
          <Button variant="secondary" size="sm" onClick={() => setLaunches((n) => n + 1)}>
            Play the launch
          </Button>
        </div>
      </section>
      {parts.has("bands") && <Bands />}
      {launches > 0 && <LaunchOverlay key={launches} />}
    </div>
  );
}

// The theme, the bands, the aura and the launch on one page, for screenshots, end-to-end checks and
// measurements in test builds.
export function ThemePreview() {
  useEffect(() => installThemeBench(), []);
  return (
    <ThemeProvider>
      <AtmosphereProvider>
        <ReadyMark />
        <PreviewBody />
      </AtmosphereProvider>
    </ThemeProvider>
  );
}
