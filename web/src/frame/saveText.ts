import { dialog, fs } from "../shell";
import { isDesktopShell } from "./platform";

export interface TextFile {
  fileName: string;
  // The save dialog's filter: its label and the one extension it offers.
  kind: { name: string; extension: string };
  mediaType: string;
}

// Saves text through the save dialog inside the desktop application, as a download in a browser.
// Answers "cancelled" when the student closes the dialog; a failure throws to the caller.
export async function saveTextFile(text: string, file: TextFile): Promise<"saved" | "cancelled"> {
  if (isDesktopShell()) {
    const path = await dialog.save({ defaultPath: file.fileName, filters: [{ name: file.kind.name, extensions: [file.kind.extension] }] });
    if (!path) return "cancelled";
    await fs.writeTextFile(path, text);
    return "saved";
  }
  const url = URL.createObjectURL(new Blob([text], { type: file.mediaType }));
  const a = document.createElement("a");
  a.href = url;
  a.download = file.fileName;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
  return "saved";
}

// The same for bytes, such as a Word document.
export async function saveBytesFile(bytes: Uint8Array, file: TextFile): Promise<"saved" | "cancelled"> {
  if (isDesktopShell()) {
    const path = await dialog.save({ defaultPath: file.fileName, filters: [{ name: file.kind.name, extensions: [file.kind.extension] }] });
    if (!path) return "cancelled";
    await fs.writeFile(path, bytes);
    return "saved";
  }
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: file.mediaType }));
  const a = document.createElement("a");
  a.href = url;
  a.download = file.fileName;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
  return "saved";
}
