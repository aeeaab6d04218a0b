// Where the running copy lives, asked once per page, and the sentences that explain it.
import { useEffect, useState } from "react";
import { isDesktopShell, platformWording } from "../platform";
import { installLocation, type InstallKind, type InstallLocation } from "./api";

let pending: Promise<InstallLocation | null> | null = null;

// Outside the desktop program there is nothing to ask. The first answer, or the failure (as
// nothing), stays for the life of the page.
export function getInstallLocation(): Promise<InstallLocation | null> {
  if (!isDesktopShell()) return Promise.resolve(null);
  pending ??= installLocation().catch(() => null);
  return pending;
}

// Forgets the page's answer (tests only).
export function resetInstallLocation(): void {
  pending = null;
}

// The location once it has arrived; null before and when there is none.
export function useInstallLocation(): InstallLocation | null {
  const [location, setLocation] = useState<InstallLocation | null>(null);
  useEffect(() => {
    let live = true;
    void getInstallLocation().then((l) => live && setLocation(l));
    return () => {
      live = false;
    };
  }, []);
  return location;
}

export function locationReason(kind: InstallKind): string {
  switch (kind) {
    case "disk_image":
      return platformWording(
        "Tuvora is running from the disk image you downloaded, so it can't update itself and closes for good when the disk image is ejected.",
      );
    case "translocated":
      return platformWording(
        "macOS is running Tuvora from a temporary copy because it was never moved into Applications, so it can't update itself.",
      );
    case "other_disk":
      return "Tuvora is running from another disk, so it can't update itself.";
    default:
      return platformWording("Tuvora is running from outside your Applications folder, so it can't update itself.");
  }
}

export function moveFailure(message: string): string {
  return `${message}. You can also drag Tuvora into Applications yourself.`;
}
