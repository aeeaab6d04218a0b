// Opening outside addresses and copying text: shared by every screen.

export function isSecureWebAddress(address: string): boolean {
  try {
    const url = new URL(address);
    return url.protocol === "https:" && url.hostname !== "" && url.username === "" && url.password === "";
  } catch {
    return false;
  }
}

// Opens a secure web address in the student's browser. In the desktop program the window's link
// policy hands every https window.open to the system opener; in a plain browser it opens a new tab
// without a referrer. Anything but https is refused.
export async function openExternal(address: string): Promise<void> {
  if (!isSecureWebAddress(address)) throw new Error("Only secure web addresses can be opened");
  window.open(address, "_blank", "noopener,noreferrer");
}

// Puts the text on the clipboard; answers whether that worked.
export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // Fall through to the selection copy below.
  }
  try {
    const area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    const ok = document.execCommand("copy");
    area.remove();
    return ok;
  } catch {
    return false;
  }
}
