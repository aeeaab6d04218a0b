import { invoke, isDesktop } from "../../shell";

// Test builds of the program (the ones that answer the test-only command below) and the
// development server can show the sample semester instead of the student's data, when the page's
// address asks for it with ?data=sample. A released program never does.
export function wantsSampleData(search: string): boolean {
  return new URLSearchParams(search).get("data") === "sample";
}

export async function sampleDataAllowed(search: string): Promise<boolean> {
  if (!wantsSampleData(search)) return false;
  if (import.meta.env.DEV) return true;
  if (!isDesktop()) return false;
  try {
    await invoke("test_caller");
    return true;
  } catch {
    return false;
  }
}

// In the same test builds, "&now=<ISO instant>" beside ?data=sample moves the page's clock to that
// instant (it then runs on from there), so that end-to-end tests can stand on a day inside a
// published term whatever the machine's date.
export async function shiftTestClock(search: string): Promise<void> {
  const at = new URLSearchParams(search).get("now");
  const target = at ? new Date(at).getTime() : Number.NaN;
  if (Number.isNaN(target) || !(await sampleDataAllowed(search))) return;
  const Real = Date;
  const offset = target - Real.now();
  const Shifted = function (this: unknown, ...args: unknown[]) {
    if (!new.target) return new Real(Real.now() + offset).toString();
    return args.length === 0 ? new Real(Real.now() + offset) : new (Real as unknown as new (...a: unknown[]) => Date)(...args);
  } as unknown as DateConstructor;
  Object.setPrototypeOf(Shifted, Real);
  (Shifted as unknown as { prototype: Date }).prototype = Real.prototype;
  Shifted.now = () => Real.now() + offset;
  globalThis.Date = Shifted;
}
