import { invoke, isDesktop } from "../../shell";

// The window's own full-screen state; any failure reads as not full screen.
export async function windowIsFullscreen(): Promise<boolean> {
  if (!isDesktop()) return false;
  try {
    return (await invoke<boolean>("plugin:window|is_fullscreen")) === true;
  } catch {
    return false;
  }
}
