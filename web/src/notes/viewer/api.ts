// The native commands the document viewer calls: the saved preview of an office file, its conversion
// to a PDF, and opening or revealing a notes file.
import { invoke } from "../../shell";

export const quicklookPreview = (rel: string) => invoke<unknown>("quicklook_preview", { rel });
export const officeToPdf = (path: string) => invoke<string>("office_to_pdf", { path });
export const vaultReveal = (rel: string, action: "open" | "reveal") => invoke<null>("vault_reveal", { rel, action });
