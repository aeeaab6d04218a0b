import { invoke, isDesktop } from "../../shell";

// The primitives gallery exists for screenshots and end-to-end checks. It opens only with
// ?surface=gallery, and only in the development server or in a test build of the program (the
// one that answers the test-only command below); everyone else gets the main application.
export async function galleryAllowed(search: string): Promise<boolean> {
  if (new URLSearchParams(search).get("surface") !== "gallery") return false;
  if (import.meta.env.DEV) return true;
  if (!isDesktop()) return false;
  try {
    await invoke("test_caller");
    return true;
  } catch {
    return false;
  }
}
