import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../../shell";
import { getInstallLocation, locationReason, moveFailure, resetInstallLocation } from "./location";

describe("the install location query", () => {
  beforeEach(() => resetInstallLocation());
  afterEach(() => {
    delete window.__TUVORA_IPC__;
  });

  it("answers nothing outside the desktop program", async () => {
    expect(await getInstallLocation()).toBeNull();
  });

  it("asks once per page and keeps the answer", async () => {
    const fake = new FakeBridge();
    window.__TUVORA_IPC__ = fake;
    fake.on("install_location", () => ({ kind: "other_disk", canSelfUpdate: false }));
    const [a, b] = await Promise.all([getInstallLocation(), getInstallLocation()]);
    expect(a).toEqual({ kind: "other_disk", canSelfUpdate: false });
    expect(b).toBe(a);
    expect(await getInstallLocation()).toBe(a);
    expect(fake.calls).toHaveLength(1);
  });

  it("a failed query answers nothing, and keeps answering nothing", async () => {
    const fake = new FakeBridge();
    window.__TUVORA_IPC__ = fake;
    expect(await getInstallLocation()).toBeNull();
    fake.on("install_location", () => ({ kind: "applications", canSelfUpdate: true }));
    expect(await getInstallLocation()).toBeNull();
  });
});

describe("location sentences", () => {
  it.each([
    [
      "disk_image",
      "Tuvora is running from the disk image you downloaded, so it can't update itself and closes for good when the disk image is ejected.",
    ],
    ["other_disk", "Tuvora is running from another disk, so it can't update itself."],
    ["elsewhere", "Tuvora is running from outside the install folder, so it can't update itself."],
  ] as const)("%s", (kind, sentence) => {
    expect(locationReason(kind)).toBe(sentence);
  });

  it("a failed move points at doing it by hand", () => {
    expect(moveFailure("This computer would not let Tuvora write to Applications")).toBe(
      "This computer would not let Tuvora write to Applications. You can also drag Tuvora into Applications yourself.",
    );
  });
});
