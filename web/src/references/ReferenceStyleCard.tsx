import { useEffect, useState } from "react";
import { isDesktopShell, readSettings, Select, SelectContent, SelectItem, SelectTrigger, SelectValue, SettingsRow, writeSetting } from "../frame";
import { styleOf, STYLE_LABELS, type CitationStyle } from "./model";

// The citation style of the reference sheets, among the Wemi settings; only the desktop
// application keeps references, so only it shows the choice.
export function ReferenceStyleCard() {
  const [style, setStyle] = useState<CitationStyle>("apa");
  useEffect(() => {
    void readSettings()
      .then((s) => setStyle(styleOf((s as Record<string, unknown>).wemiCitation)))
      .catch(() => {});
  }, []);
  if (!isDesktopShell()) return null;
  return (
    <SettingsRow
      label="Reference style"
      description="How Wemi formats the references you keep."
      control={({ labelId, controlId }) => (
        <Select
          value={style}
          onValueChange={(v) => {
            const next = styleOf(v);
            setStyle(next);
            void writeSetting("wemiCitation", next).catch(() => {});
          }}
        >
          <SelectTrigger size="sm" id={controlId} aria-labelledby={labelId}>
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {(Object.keys(STYLE_LABELS) as CitationStyle[]).map((k) => (
              <SelectItem key={k} value={k}>
                {STYLE_LABELS[k]}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      )}
    />
  );
}
