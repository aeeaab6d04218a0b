import { isDesktop, Store } from "../../shell";
import { readLocalJson, writeLocalJson } from "../storage";
import { cleanRecord, type SetupRecord } from "./model";

// Where the setup's record lives: onboarding.json in the desktop program, local storage in a plain
// browser. Reads never fail (an unreadable record is the empty one); a failed save is ignored.

const LOCAL_KEY = "tuvora-onboarding";
const RECORD_KEYS = ["version", "startedAt", "completedAt", "lastStep", "skipped"] as const;

let storeMemo: Promise<Store> | null = null;

function openStore(): Promise<Store> {
  if (!storeMemo) {
    const pending = Store.load("onboarding.json", { autoSave: false });
    storeMemo = pending;
    pending.catch(() => {
      if (storeMemo === pending) storeMemo = null;
    });
  }
  return storeMemo;
}

// The stored record; rejects when the store cannot be read.
export async function readSetupRecord(): Promise<SetupRecord> {
  if (!isDesktop()) return cleanRecord(readLocalJson(LOCAL_KEY));
  const store = await openStore();
  const values = await Promise.all(RECORD_KEYS.map((key) => store.get<unknown>(key)));
  if (values.every((v) => v === undefined)) return cleanRecord(null);
  return cleanRecord(Object.fromEntries(RECORD_KEYS.map((key, i) => [key, values[i]])));
}

// The stored record, or the empty one when it cannot be read.
export function loadSetupRecord(): Promise<SetupRecord> {
  return readSetupRecord().catch(() => cleanRecord(null));
}

// Sets each key, then saves the file once.
export async function saveSetupRecord(record: SetupRecord): Promise<void> {
  if (!isDesktop()) {
    writeLocalJson(LOCAL_KEY, record);
    return;
  }
  try {
    const store = await openStore();
    for (const key of RECORD_KEYS) await store.set(key, record[key]);
    await store.save();
  } catch {
    // The screen moves on; the next save writes the whole record again.
  }
}

// For tests, which each start from a fresh page.
export function forgetSetupStore(): void {
  storeMemo = null;
}
