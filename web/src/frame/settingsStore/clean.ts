// The cleaning rule for a stored setting, the same as native code applies when it reads the file:
// only text counts; Unicode white space is trimmed; one matching pair of single or double quotes
// around the whole value is dropped and the rest trimmed again; nothing left means absent.

// The White_Space property, as the native reader uses it (JavaScript's trim() differs: it also
// strips U+FEFF and keeps U+0085).
const LEADING = /^\p{White_Space}+/u;
const TRAILING = /\p{White_Space}+$/u;

const trim = (text: string) => text.replace(LEADING, "").replace(TRAILING, "");

export function cleanSetting(value: unknown): string | null {
  if (typeof value !== "string") return null;
  let text = trim(value);
  if (text.length >= 2) {
    const first = text.charAt(0);
    const last = text.charAt(text.length - 1);
    if ((first === "'" || first === '"') && first === last) text = trim(text.slice(1, -1));
  }
  return text === "" ? null : text;
}

// A setting reads as on only when it is exactly "on".
export function isOn(value: string | null | undefined): boolean {
  return value === "on";
}
