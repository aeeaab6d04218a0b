// Where the notes folder lives (a cloud drive's folder or this computer only), read from its path.
import { platformWording } from "../frame";

export type NotesPlace = "icloud" | "onedrive" | "local";
export type NotesCloud = "icloud" | "onedrive" | "onedrive-org" | "google" | "dropbox" | "local";

export interface NotesFolderPlace {
  cloud: NotesCloud;
  label: string;
  syncs: boolean;
  line: string;
  place: NotesPlace;
}

const PLACES: Record<NotesCloud, Omit<NotesFolderPlace, "cloud" | "syncs">> = {
  icloud: { label: "iCloud Drive", place: "icloud", line: "Syncs through iCloud Drive to your other Apple devices." },
  onedrive: { label: "OneDrive", place: "onedrive", line: "Syncs through OneDrive to your other devices." },
  "onedrive-org": {
    label: "OneDrive (uni or work account)",
    place: "onedrive",
    line: "Syncs through your university's OneDrive. The university runs that account and usually deletes it some time after you graduate, so a personal OneDrive or iCloud Drive is safer for notes you want to keep.",
  },
  google: { label: "Google Drive", place: "local", line: "Syncs through Google Drive to your other devices." },
  dropbox: { label: "Dropbox", place: "local", line: "Syncs through Dropbox to your other devices." },
  local: {
    label: "This Mac",
    place: "local",
    line: "Kept on this Mac only. If Desktop and Documents syncing is on in iCloud settings, a folder in Documents syncs too.",
  },
};

const make = (cloud: NotesCloud): NotesFolderPlace => {
  const p = PLACES[cloud];
  return { cloud, label: platformWording(p.label), syncs: cloud !== "local", line: platformWording(p.line), place: p.place };
};

// A user's home folder: /Users/name, /home/name or /root, optionally after a drive letter.
const HOME = String.raw`^(?:[A-Za-z]:)?(?:/(?:Users|home)/[^/]+|/root)`;

export function notesFolderPlace(path: string): NotesFolderPlace {
  const p = path.replace(/\\/g, "/");
  if (/(^|\/)Library\/Mobile Documents(\/|$)/.test(p)) return make("icloud");
  const provider =
    /(?:^|\/)Library\/CloudStorage\/([^/]+)/.exec(p)?.[1] ?? new RegExp(`${HOME}/(OneDrive(?: - [^/]*)?)(?:/|$)`).exec(p)?.[1] ?? null;
  if (provider !== null) {
    const lower = provider.toLowerCase();
    if (lower === "onedrive" || lower === "onedrive-personal") return make("onedrive");
    if (lower.startsWith("onedrive")) return make("onedrive-org");
    if (lower.startsWith("googledrive")) return make("google");
    if (lower.startsWith("dropbox")) return make("dropbox");
  }
  if (new RegExp(`${HOME}/Dropbox(?:/|$)`).test(p)) return make("dropbox");
  return make("local");
}

export function placeLabel(place: NotesFolderPlace | null | undefined): string {
  if (!place) return "No folder yet";
  if (place.syncs) return `Syncs through ${place.cloud === "onedrive-org" ? "OneDrive" : place.label}`;
  return platformWording("On this Mac only");
}

// The choices offered when picking a place, in order, and the words shown beside them.
export const PLACE_CHOICES: readonly { place: NotesPlace; title: string; line: string; tag?: string }[] = [
  { place: "icloud", title: "iCloud Drive", line: "On your Mac, iPhone and iPad", tag: "Recommended" },
  { place: "onedrive", title: "OneDrive", line: "Your Microsoft or uni account" },
  { place: "local", title: "This Mac only", line: "No syncing" },
];

export const PLACE_EXPLANATION = [
  "Tuvora writes your notes into this folder as plain Markdown files.",
  "iCloud Drive or OneDrive copies the folder to your other devices, including Tuvora for iPhone when it arrives.",
  "Tuvora's own server never stores your notes. Part of a note goes to an AI only when you ask Wemi and press Send.",
] as const;

export const PLACE_ADVICE =
  "So Tuvora can always read your notes, even offline, keep the folder downloaded: in Finder, Control-click it and choose Keep Downloaded (iCloud Drive) or Always Keep on This Device (OneDrive).";
