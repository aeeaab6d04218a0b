// The page's update store: checks through the updater plug-in, downloads and installs, relaunches
// through `update_restart`, and notes the first run of a new version. One store per page; the update
// hook and every view of it share it.
import { useEffect, useSyncExternalStore } from "react";
import { updater, type UpdateHandle } from "../../shell";
import { isDesktopShell } from "../platform";
import { appVersion, updateRestart } from "./api";
import { classifyFailure } from "./classify";
import { getInstallLocation } from "./location";
import { canCheck, canDownload, canRestart, initialUpdateState, reduce, showBanner, type UpdateAction, type UpdateState } from "./model";

export const SEEN_KEY = "tuvora-update-seen";
export const INSTALLED_KEY = "tuvora-update-installed";
export const AUTO_CHECK_DELAY = 4000;
const MANUAL_TIMEOUT = 20000;
const AUTO_TIMEOUT = 10000;

const message = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e ?? ""));

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export class UpdateStore {
  private state: UpdateState = initialUpdateState;
  private listeners = new Set<() => void>();
  private busy = false;
  private handle: UpdateHandle | null = null;
  private autoScheduled = false;
  private versionRecorded = false;
  private recording = false;

  getState = (): UpdateState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private apply(action: UpdateAction): void {
    const next = reduce(this.state, action);
    if (next === this.state) return;
    this.state = next;
    for (const l of [...this.listeners]) l();
  }

  // The first use in the desktop program schedules the automatic check and notes the running version.
  start(): void {
    if (!isDesktopShell()) return;
    if (!this.autoScheduled) {
      this.autoScheduled = true;
      setTimeout(() => void this.check(false), AUTO_CHECK_DELAY);
    }
    void this.recordRunningVersion();
  }

  async check(manual = true): Promise<void> {
    if (!isDesktopShell()) {
      this.apply({ type: "check", manual });
      this.apply({ type: "fail", failure: "unsupported", error: null });
      return;
    }
    if (this.busy || !canCheck(this.state)) return;
    this.apply({ type: "check", manual });
    this.busy = true;
    try {
      if (this.handle) {
        const old = this.handle;
        this.handle = null;
        await updater.close(old.rid).catch(() => {});
      }
      const found = await updater.check({ timeout: manual ? MANUAL_TIMEOUT : AUTO_TIMEOUT });
      if (found) {
        this.handle = found;
        const notes = found.body.trim();
        this.apply({
          type: "found",
          release: { version: found.version, currentVersion: found.currentVersion || null, notes: notes === "" ? null : notes },
        });
      } else {
        this.apply({ type: "none" });
      }
    } catch (e) {
      const text = message(e);
      this.apply({ type: "fail", failure: classifyFailure(text), error: text });
    } finally {
      this.busy = false;
    }
  }

  async download(): Promise<void> {
    if (!isDesktopShell()) {
      this.apply({ type: "fail", failure: "unsupported", error: null });
      return;
    }
    const blocked = () => this.busy || !canDownload(this.state) || this.handle === null;
    if (blocked()) return;
    const location = await getInstallLocation();
    if (location && !location.canSelfUpdate) {
      this.apply({ type: "fail", failure: "location", error: null });
      return;
    }
    if (blocked()) return;
    const handle = this.handle!;
    this.apply({ type: "download" });
    this.busy = true;
    let finished = false;
    try {
      await updater.downloadAndInstall(handle.rid, (event) => {
        if (event.event === "Started") this.apply({ type: "started", total: event.data.contentLength });
        else if (event.event === "Progress") this.apply({ type: "progress", chunk: event.data.chunkLength });
        else finished = true;
      });
      const release = this.state.release;
      if (release) {
        try {
          storage()?.setItem(INSTALLED_KEY, JSON.stringify({ version: release.version, notes: release.notes }));
        } catch {
          // The notes of the next start are a courtesy; the update itself is done.
        }
      }
      this.apply({ type: "ready" });
    } catch (e) {
      const text = message(e);
      const kind = classifyFailure(text);
      const failure =
        kind === "signature" || kind === "install" ? kind : !finished && this.state.received > 0 ? "interrupted" : kind;
      this.apply({ type: "fail", failure, error: text });
    } finally {
      this.busy = false;
    }
  }

  async restart(): Promise<void> {
    if (!canRestart(this.state)) return;
    try {
      await updateRestart();
    } catch (e) {
      this.apply({ type: "fail", failure: "install", error: message(e) });
    }
  }

  dismiss(): void {
    this.apply({ type: "dismiss" });
  }

  // Compares the running version with the one that ran last; a change shows "updated" once.
  async recordRunningVersion(): Promise<void> {
    if (this.versionRecorded || this.recording || !isDesktopShell()) return;
    this.recording = true;
    let version: string;
    try {
      version = await appVersion();
    } catch {
      this.recording = false;
      return; // the next use asks again
    }
    this.versionRecorded = true;
    this.recording = false;
    const store = storage();
    if (!store) return;
    let seen: string | null;
    try {
      seen = store.getItem(SEEN_KEY);
    } catch {
      return;
    }
    let update: { version: string; notes: string | null } | null = null;
    if (version !== "" && seen !== null && seen !== version) {
      let notes: string | null = null;
      try {
        const record = JSON.parse(store.getItem(INSTALLED_KEY) ?? "null") as unknown;
        if (record && typeof record === "object" && !Array.isArray(record)) {
          const r = record as { version?: unknown; notes?: unknown };
          if (typeof r.version === "string" && r.version !== "" && r.version === version && typeof r.notes === "string")
            notes = r.notes;
        }
      } catch {
        notes = null;
      }
      update = { version, notes };
    }
    try {
      store.setItem(SEEN_KEY, version);
      if (update) store.removeItem(INSTALLED_KEY);
    } catch {
      // Storage refused: nothing more to remember.
    }
    if (update) this.apply({ type: "updated", version: update.version, notes: update.notes });
  }
}

let shared: UpdateStore | null = null;

export function updateStore(): UpdateStore {
  shared ??= new UpdateStore();
  return shared;
}

// A fresh store for the next test.
export function resetUpdateStore(): void {
  shared = null;
}

export interface Updater {
  state: UpdateState;
  showBanner: boolean;
  check: (manual?: boolean) => Promise<void>;
  download: () => Promise<void>;
  restart: () => Promise<void>;
  dismiss: () => void;
}

// The update hook: the banner and the Updates card of the settings use it.
export function useUpdater(): Updater {
  const store = updateStore();
  const state = useSyncExternalStore(store.subscribe, store.getState, store.getState);
  useEffect(() => store.start(), [store]);
  return {
    state,
    showBanner: showBanner(state),
    check: (manual = true) => store.check(manual),
    download: () => store.download(),
    restart: () => store.restart(),
    dismiss: () => store.dismiss(),
  };
}
