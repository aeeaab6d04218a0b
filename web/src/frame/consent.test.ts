import { afterEach, describe, expect, it, vi } from "vitest";
import { CONSENT_KEY, giveRecordingConsent, hasRecordingConsent, subscribeRecordingConsent, withdrawRecordingConsent } from "./consent";

describe("recording consent", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    withdrawRecordingConsent();
  });

  it("keeps the time of the confirmation and tells listeners", () => {
    const heard = vi.fn();
    const stop = subscribeRecordingConsent(heard);
    expect(hasRecordingConsent()).toBe(false);
    giveRecordingConsent(new Date("2025-03-12T09:00:00Z"));
    expect(localStorage.getItem(CONSENT_KEY)).toBe("2025-03-12T09:00:00.000Z");
    expect(hasRecordingConsent()).toBe(true);
    withdrawRecordingConsent();
    expect(hasRecordingConsent()).toBe(false);
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
  });

  it("lasts for the page when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    giveRecordingConsent();
    expect(localStorage.getItem(CONSENT_KEY)).toBeNull();
    expect(hasRecordingConsent()).toBe(true);
  });
});
