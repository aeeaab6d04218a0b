import { describe, expect, it } from "vitest";
import { initialUpdateState, type UpdateState } from "./model";
import {
  DOWNLOAD_PAGE,
  SUPPORT_EMAIL,
  failureWording,
  formatBytes,
  phaseWording,
  progressAmount,
  progressPercent,
  progressWording,
} from "./wording";

describe("byte wording", () => {
  it.each([
    [1000, "1000 B"],
    [1536, "2 KB"],
    [1048576, "1.0 MB"],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [5.5 * 1024 * 1024, "5.5 MB"],
    [-1, "0 KB"],
    [Number.NaN, "0 KB"],
    [Number.POSITIVE_INFINITY, "0 KB"],
  ])("%d bytes read as %s", (n, expected) => {
    expect(formatBytes(n)).toBe(expected);
  });
});

describe("progress wording", () => {
  it.each<[number, number | null, string, string | null, number | null]>([
    [512, 1024, "Downloading, 50%", "512 B of 1 KB", 50],
    [2048, 1024, "Downloading, 100%", "2 KB of 1 KB", 100],
    [1536, null, "Downloading, 2 KB", null, null],
    [1536, 0, "Downloading, 2 KB", null, null],
    [0, 3 * 1048576, "Downloading, 0%", "0 B of 3.0 MB", 0],
  ])("%d of %s", (received, total, wording, amount, percent) => {
    const s = { received, total };
    expect(progressWording(s)).toBe(wording);
    expect(progressAmount(s)).toBe(amount);
    expect(progressPercent(s)).toBe(percent);
  });
});

describe("phase wording", () => {
  const at = (over: Partial<UpdateState>): UpdateState => ({ ...initialUpdateState, ...over });
  it.each<[Partial<UpdateState>, string]>([
    [{}, "Not checked yet"],
    [{ phase: "checking" }, "Checking"],
    [{ phase: "up-to-date" }, "Up to date"],
    [{ phase: "available", release: { version: "2.0.0", currentVersion: null, notes: null } }, "Version 2.0.0 available"],
    [{ phase: "available" }, "Update available"],
    [{ phase: "downloading", received: 300, total: 600 }, "Downloading, 50%"],
    [{ phase: "ready" }, "Ready to restart"],
    [{ phase: "failed", failure: "signature" }, "Signature check failed"],
    [{ phase: "failed", failure: "interrupted" }, "Download stopped"],
    [{ phase: "failed", failure: "install" }, "Install failed"],
    [{ phase: "failed", failure: "unreachable" }, "Check failed"],
  ])("%j reads %s", (over, expected) => {
    expect(phaseWording(at(over))).toBe(expected);
  });
});

describe("failure wording", () => {
  it("only a signature failure is loud", () => {
    const signature = failureWording("signature", "signature verification failed");
    expect(signature).toMatchObject({ title: "That update was not signed by Tuvora", loud: true });
    expect(failureWording("unreachable", "timed out")).toEqual({
      title: "Tuvora could not reach the update server",
      body: "Nothing was downloaded. Check your connection and try again.",
      loud: false,
    });
  });

  it("names the install folder instead of the Applications folder", () => {
    expect(failureWording("location", null).body).toBe(
      "It's running from outside the install folder, most likely the disk image you downloaded. Move it to Applications and updates work again. Your keys, notes and settings come with it.",
    );
  });

  it("the install failure carries the download page and the support address", () => {
    expect(failureWording("install", "x").body).toBe(
      "Tuvora may not be able to write to its own folder. Move Tuvora into Applications and try again. If it still fails, " +
        `download Tuvora again from ${DOWNLOAD_PAGE} and drag it into Applications, replacing this copy. Your keys and notes stay. ` +
        `Still stuck? Email ${SUPPORT_EMAIL}.`,
    );
  });

  it("any other failure leads with the trimmed error", () => {
    const tail =
      `Try again. If it keeps failing, download Tuvora again from ${DOWNLOAD_PAGE} and drag it into Applications, ` +
      `replacing this copy. Your keys and notes stay. Still stuck? Email ${SUPPORT_EMAIL}.`;
    expect(failureWording("unknown", "  odd failure \n")).toEqual({ title: "The update failed", body: `odd failure. ${tail}`, loud: false });
    expect(failureWording(null, "   ").body).toBe(tail);
  });
});
