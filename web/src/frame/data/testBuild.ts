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
