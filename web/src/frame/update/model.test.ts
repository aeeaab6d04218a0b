import { describe, expect, it } from "vitest";
import {
  bannerKey,
  bannerState,
  canCheck,
  canDownload,
  canRestart,
  initialUpdateState,
  reduce,
  showBanner,
  type UpdateAction,
  type UpdateState,
} from "./model";

const release = { version: "2.0.0", currentVersion: "1.9.0", notes: "Faster." };
const at = (over: Partial<UpdateState>): UpdateState => ({ ...initialUpdateState, ...over });

describe("update model transitions", () => {
  it.each<[string, UpdateState, UpdateAction, Partial<UpdateState> | "unchanged"]>([
    ["check from idle", at({}), { type: "check", manual: true }, { phase: "checking", manual: true }],
    [
      "check clears a failure and the progress",
      at({ phase: "failed", failure: "unreachable", error: "x", received: 5, total: 9 }),
      { type: "check", manual: false },
      { phase: "checking", failure: null, error: null, received: 0, total: null, manual: false },
    ],
    ["no check while checking", at({ phase: "checking" }), { type: "check", manual: true }, "unchanged"],
    ["no check while downloading", at({ phase: "downloading", release }), { type: "check", manual: true }, "unchanged"],
    ["no check once ready", at({ phase: "ready", release }), { type: "check", manual: true }, "unchanged"],
    ["found while checking", at({ phase: "checking" }), { type: "found", release }, { phase: "available", release }],
    ["found only while checking", at({ phase: "idle" }), { type: "found", release }, "unchanged"],
    ["none drops the release", at({ phase: "checking", release }), { type: "none" }, { phase: "up-to-date", release: null }],
    ["download an available release", at({ phase: "available", release }), { type: "download" }, { phase: "downloading", manual: true }],
    [
      "try again after an interrupted download",
      at({ phase: "failed", release, failure: "interrupted", received: 40 }),
      { type: "download" },
      { phase: "downloading", failure: null, received: 0, manual: true },
    ],
    ["never download after a signature failure", at({ phase: "failed", release, failure: "signature" }), { type: "download" }, "unchanged"],
    ["no download without a release", at({ phase: "failed", failure: "interrupted" }), { type: "download" }, "unchanged"],
    ["started sets the total", at({ phase: "downloading", release }), { type: "started", total: 1000 }, { total: 1000 }],
    ["started only while downloading", at({ phase: "available", release }), { type: "started", total: 1000 }, "unchanged"],
    ["progress adds the chunk", at({ phase: "downloading", received: 10 }), { type: "progress", chunk: 5 }, { received: 15 }],
    ["a negative chunk counts as nothing", at({ phase: "downloading", received: 10 }), { type: "progress", chunk: -5 }, "unchanged"],
    ["ready after downloading", at({ phase: "downloading", release }), { type: "ready" }, { phase: "ready" }],
    ["ready only after downloading", at({ phase: "available", release }), { type: "ready" }, "unchanged"],
    [
      "fail keeps the release",
      at({ phase: "downloading", release }),
      { type: "fail", failure: "interrupted", error: "timed out" },
      { phase: "failed", failure: "interrupted", error: "timed out", release },
    ],
    ["fail always applies", at({ phase: "ready", release }), { type: "fail", failure: "install", error: "e" }, { phase: "failed", failure: "install", error: "e" }],
    ["dismiss notes the banner key", at({ phase: "available", release }), { type: "dismiss" }, { dismissed: "pending:2.0.0" }],
    ["dismiss without a banner", at({}), { type: "dismiss" }, "unchanged"],
    ["updated notes the new version", at({}), { type: "updated", version: "2.0.0", notes: null }, { updated: { version: "2.0.0", notes: null } }],
    [
      "updated only once per version",
      at({ updated: { version: "2.0.0", notes: "x" } }),
      { type: "updated", version: "2.0.0", notes: "y" },
      "unchanged",
    ],
  ])("%s", (_name, state, action, expected) => {
    const next = reduce(state, action);
    if (expected === "unchanged") expect(next).toBe(state);
    else expect(next).toEqual({ ...state, ...expected });
  });

  it("answers the same object when nothing would change", () => {
    const s = at({ phase: "downloading", total: 100 });
    expect(reduce(s, { type: "started", total: 100 })).toBe(s);
  });
});

describe("update model tests", () => {
  it.each<[UpdateState["phase"], boolean, boolean]>([
    ["idle", true, false],
    ["checking", false, false],
    ["up-to-date", true, false],
    ["available", true, false],
    ["downloading", false, false],
    ["ready", false, true],
    ["failed", true, false],
  ])("%s: can check %s, can restart %s", (phase, check, restart) => {
    expect(canCheck(at({ phase }))).toBe(check);
    expect(canRestart(at({ phase }))).toBe(restart);
  });

  it("can download an available release, or retry a failure that was not the signature", () => {
    expect(canDownload(at({ phase: "available" }))).toBe(true);
    expect(canDownload(at({ phase: "failed", release, failure: "unreachable" }))).toBe(true);
    expect(canDownload(at({ phase: "failed", release, failure: "signature" }))).toBe(false);
    expect(canDownload(at({ phase: "failed", failure: "unreachable" }))).toBe(false);
    expect(canDownload(at({ phase: "up-to-date" }))).toBe(false);
  });
});

describe("banner keys", () => {
  const updated = { version: "2.0.0", notes: null };
  it.each<[string, Partial<UpdateState>, string | null, ReturnType<typeof bannerState> | null]>([
    ["nothing to say", {}, null, null],
    ["available", { phase: "available", release }, "pending:2.0.0", "available"],
    ["downloading", { phase: "downloading", release }, "pending:2.0.0", "downloading"],
    ["ready", { phase: "ready", release }, "ready:2.0.0", "ready"],
    ["a manual failure", { phase: "failed", manual: true, failure: "signature", release }, "failed:signature:2.0.0", "failed"],
    ["a manual failure without a release", { phase: "failed", manual: true, failure: "unreachable" }, "failed:unreachable:", "failed"],
    ["a failure without a kind", { phase: "failed", manual: true }, "failed:unknown:", "failed"],
    ["an automatic failure shows nothing", { phase: "failed", manual: false, failure: "unreachable" }, null, null],
    ["the first run of a new version", { updated }, "updated:2.0.0", "updated"],
    ["an update in flight wins over the note", { phase: "available", release, updated }, "pending:2.0.0", "available"],
    ["up to date falls back to the note", { phase: "up-to-date", updated }, "updated:2.0.0", "updated"],
  ])("%s", (_name, over, key, state) => {
    const s = at(over);
    expect(bannerKey(s)).toBe(key);
    expect(showBanner(s)).toBe(key !== null);
    if (state) expect(bannerState(s)).toBe(state);
  });

  it("a dismissed banner returns for a newer release", () => {
    let s = reduce(at({ phase: "available", release }), { type: "dismiss" });
    expect(showBanner(s)).toBe(false);
    s = reduce(reduce(s, { type: "check", manual: false }), {
      type: "found",
      release: { ...release, version: "3.0.0" },
    });
    expect(showBanner(s)).toBe(true);
  });
});
