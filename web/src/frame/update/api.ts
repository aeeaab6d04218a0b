// Typed wrappers of the native commands the update and install features use.
import { invoke } from "../../shell";

export type InstallKind = "unbundled" | "translocated" | "applications" | "elsewhere" | "disk_image" | "other_disk";

export interface InstallLocation {
  kind: InstallKind;
  canSelfUpdate: boolean;
}

const KINDS: readonly InstallKind[] = ["unbundled", "translocated", "applications", "elsewhere", "disk_image", "other_disk"];

// The running version as the shell reports it.
export async function appVersion(): Promise<string> {
  const v = await invoke<unknown>("plugin:app|version");
  return typeof v === "string" ? v : "";
}

export async function updateRestart(): Promise<void> {
  await invoke<null>("update_restart");
}

export async function installLocation(): Promise<InstallLocation> {
  const a = await invoke<unknown>("install_location");
  const o = (a && typeof a === "object" ? a : {}) as Record<string, unknown>;
  const kind = KINDS.includes(o.kind as InstallKind) ? (o.kind as InstallKind) : "unbundled";
  return { kind, canSelfUpdate: o.canSelfUpdate === true };
}

// Resolves once the copy is made and the program is quitting to reopen it.
export async function moveToApplications(): Promise<void> {
  await invoke<null>("move_to_applications");
}
