import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../../shell";
import { resetInstallLocation } from "./location";
import { resetUpdateStore, SEEN_KEY, updateStore } from "./store";
import { UpdateBanner } from "./UpdateBanner";

const settle = () =>
  act(async () => {
    for (let i = 0; i < 30; i++) await Promise.resolve();
  });

function desktop(canSelfUpdate = true): FakeBridge {
  const fake = new FakeBridge();
  window.__TUVORA_IPC__ = fake;
  fake.on("plugin:app|version", () => "1.9.0");
  fake.on("plugin:resources|close", () => null);
  fake.on("install_location", () => ({ kind: canSelfUpdate ? "applications" : "disk_image", canSelfUpdate }));
  fake.on("plugin:updater|check", () => ({ rid: 3, version: "2.0.0", currentVersion: "1.9.0", body: "" }));
  return fake;
}

describe("the update banner", () => {
  beforeEach(() => {
    window.localStorage.clear();
    resetUpdateStore();
    resetInstallLocation();
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
  });

  it("offers an available release, downloads it and offers the restart", async () => {
    const fake = desktop();
    fake.on("plugin:updater|download_and_install", () => null);
    render(<UpdateBanner />);
    await act(() => updateStore().check(true));
    expect(screen.getByText("Tuvora 2.0.0 is available")).toBeTruthy();
    expect(screen.getByText("You are running 1.9.0.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Download and install" }));
    await settle();
    expect(screen.getByText("Tuvora 2.0.0 is installed")).toBeTruthy();
    fake.on("update_restart", () => null);
    fireEvent.click(screen.getByRole("button", { name: "Restart to update" }));
    await settle();
    expect(fake.calls.at(-1)?.cmd).toBe("update_restart");
  });

  it("shows the download's progress with its amount", async () => {
    const fake = desktop();
    fake.on("plugin:updater|download_and_install", (args, ctx) => {
      const { onEvent } = args as { onEvent: unknown };
      ctx.send(onEvent, { event: "Started", data: { contentLength: 2048 } });
      ctx.send(onEvent, { event: "Progress", data: { chunkLength: 1024 } });
      return new Promise(() => {});
    });
    render(<UpdateBanner />);
    await act(() => updateStore().check(true));
    fireEvent.click(screen.getByRole("button", { name: "Download and install" }));
    await settle();
    expect(screen.getByText("Downloading Tuvora 2.0.0")).toBeTruthy();
    const bar = screen.getByRole("progressbar", { name: "Downloading, 50%" });
    expect(bar.getAttribute("aria-valuetext")).toBe("50%, 1 KB of 2 KB");
    expect(screen.getByText("1 KB of 2 KB")).toBeTruthy();
  });

  it("a signature failure is an alert that offers another check, never a retry", async () => {
    const fake = desktop();
    fake.on("plugin:updater|download_and_install", () => {
      throw "signature verification failed";
    });
    render(<UpdateBanner />);
    await act(() => updateStore().check(true));
    fireEvent.click(screen.getByRole("button", { name: "Download and install" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toContain("That update was not signed by Tuvora");
    expect(screen.getByRole("button", { name: "Check again" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });

  it("a copy that cannot update itself shows the move, and a failed move says why", async () => {
    const fake = desktop(false);
    fake.on("move_to_applications", () => {
      throw "This computer would not let Tuvora write to Applications";
    });
    render(<UpdateBanner />);
    await act(() => updateStore().check(true));
    await settle();
    expect(screen.getByText("Move Tuvora to Applications")).toBeTruthy();
    expect(
      screen.getByText(
        "Tuvora is running from the disk image you downloaded, so it can't update itself and closes for good when the disk image is ejected. Your keys, notes and settings come with it. Tuvora 2.0.0 installs once it's there.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Move to Applications" }));
    await settle();
    expect(
      screen.getByText(
        "This computer would not let Tuvora write to Applications. You can also drag Tuvora into Applications yourself.",
      ),
    ).toBeTruthy();
    expect((screen.getByRole("button", { name: "Move to Applications" }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.getByText("Tuvora 2.0.0 is available")).toBeTruthy();
  });

  it("the first start of a new version says so until dismissed", async () => {
    desktop();
    window.localStorage.setItem(SEEN_KEY, "1.8.0");
    render(<UpdateBanner />);
    await settle();
    expect(screen.getByText("Tuvora updated to 1.9.0")).toBeTruthy();
    expect(screen.getByText("Your keys, your notes and your folder are where you left them.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText("Tuvora updated to 1.9.0")).toBeNull();
  });
});
