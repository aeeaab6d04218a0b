import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../../shell";
import { FrameHarness, screenOf } from "../data/testing";
import { resetInstallLocation, resetUpdateStore, SEEN_KEY, updateStore } from "../update";
import { FramePiecesProvider } from "./framePieces";

// The notice above every page, as the frame shows it from the page's update model.

// Whole-frame renders with role queries are slow in jsdom on a busy machine; this is a time limit
// for the harness, not a speed check.
const RENDER_TIMEOUT = 30_000;

const settle = () =>
  act(async () => {
    for (let i = 0; i < 30; i++) await Promise.resolve();
  });

const never = () => new Promise(() => {});

interface Desktop {
  canSelfUpdate?: boolean;
  release?: string;
  download?: (args: unknown, ctx: { send: (channel: unknown, message: unknown) => void }) => unknown;
}

function desktop({ canSelfUpdate = true, release = "2.0.0", download = never }: Desktop = {}): FakeBridge {
  const fake = new FakeBridge();
  window.__TUVORA_IPC__ = fake;
  fake.on("plugin:app|version", () => "1.9.0");
  fake.on("plugin:resources|close", () => null);
  fake.on("install_location", () => ({ kind: canSelfUpdate ? "applications" : "disk_image", canSelfUpdate }));
  fake.on("plugin:updater|check", () => ({ rid: 3, version: release, currentVersion: "1.9.0", body: "" }));
  fake.on("plugin:updater|download_and_install", download);
  return fake;
}

const check = () => act(() => updateStore().check(true));
const download = async () => {
  await act(() => void updateStore().download());
  await settle();
};
const noticeTitles = () => [...document.querySelectorAll(".frame-notice .notice-title")].map((el) => el.textContent);

function renderFrame() {
  return render(
    <FramePiecesProvider value={{}}>
      <FrameHarness features={[screenOf("today")]} />
    </FramePiecesProvider>,
  );
}

beforeEach(() => {
  resetUpdateStore();
  resetInstallLocation();
});
afterEach(() => {
  delete window.__TUVORA_IPC__;
});

describe("the notice above every page", { timeout: RENDER_TIMEOUT }, () => {
  it.each<[string, Desktop, () => Promise<void>, string]>([
    ["an available release", {}, check, "Tuvora 2.0.0 is available"],
    ["a download under way", {}, async () => (await check(), await download()), "Downloading Tuvora 2.0.0"],
    ["a download that finished", { download: () => null }, async () => (await check(), await download()), "Tuvora 2.0.0 is installed"],
    [
      "a download that failed",
      {
        download: () => {
          throw "the archive could not be unpacked: permission denied";
        },
      },
      async () => (await check(), await download()),
      "The update downloaded but could not be installed",
    ],
    ["a copy that cannot update itself", { canSelfUpdate: false }, check, "Move Tuvora to Applications"],
  ])("%s", async (_name, setup, reach, title) => {
    desktop(setup);
    renderFrame();
    await settle();
    await reach();
    await settle();
    expect(noticeTitles()).toEqual([title]);
    // The notice stands above the routed screen.
    const notice = screen.getByText(title);
    const page = screen.getByRole("heading", { name: "today screen" });
    expect(notice.compareDocumentPosition(page) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it("the first start of a new version says so", async () => {
    desktop();
    localStorage.setItem(SEEN_KEY, "1.8.0");
    renderFrame();
    await settle();
    expect(noticeTitles()).toEqual(["Tuvora updated to 1.9.0"]);
  });

  it("a dismissed release stays hidden until a newer one is found", async () => {
    const fake = desktop();
    renderFrame();
    await settle();
    await check();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(noticeTitles()).toEqual([]);
    await check();
    expect(noticeTitles()).toEqual([]);
    fake.on("plugin:updater|check", () => ({ rid: 4, version: "2.1.0", currentVersion: "1.9.0", body: "" }));
    await check();
    expect(noticeTitles()).toEqual(["Tuvora 2.1.0 is available"]);
  });

  it("outside the desktop program nothing is shown", async () => {
    renderFrame();
    await settle();
    expect(noticeTitles()).toEqual([]);
    expect(document.querySelector(".frame-notice")?.childElementCount).toBe(0);
  });
});
