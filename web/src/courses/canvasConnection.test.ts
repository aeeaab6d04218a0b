import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { localDay } from "../frame";
import {
  adviceFor,
  connectCanvas,
  dateText,
  expiryCardText,
  expiryProblem,
  forgetTokenExpiry,
  hideBannerToday,
  installCanvasRefresh,
  notifyTokenReminder,
  tokenBanner,
  tokenReminder,
  type Fix,
} from "./canvasConnection";
import { fakeCanvas, type FakeCanvas } from "./testing";

const NOW = new Date(2026, 2, 9, 10, 30);
const inDays = (n: number) => localDay(new Date(NOW.getFullYear(), NOW.getMonth(), NOW.getDate() + n));

describe("advice for a Canvas failure", () => {
  it.each<[string, "saved" | "pasted", string, Fix["next"]]>([
    ["Canvas rejected the token (401). Check it in Settings or make a new one.", "pasted", "Canvas didn't accept this token.", undefined],
    ["Canvas returned 401 for courses", "saved", "Your Canvas token has expired.", undefined],
    ["Add your Canvas token in Settings", "saved", "No Canvas token is saved.", undefined],
    ["Couldn't reach canvas.sydney.edu.au (timed out)", "saved", "Couldn't reach Canvas.", "retry"],
    ["DNS lookup failed", "saved", "Couldn't reach Canvas.", "retry"],
    ["Canvas returned 503 for courses", "saved", "Canvas is having trouble right now.", "retry"],
    ["Canvas returned 4010 for courses", "saved", "Canvas sync didn't finish.", "both"],
  ])("%s (%s) gives %s", (message, context, title, next) => {
    const fix = adviceFor(new Error(message), context);
    expect(fix.title).toBe(title);
    expect(fix.next).toBe(next);
  });
});

describe("the token's expiry", () => {
  beforeEach(() => localStorage.clear());

  it("reminds and shows the banner 7 days ahead, not 8", () => {
    expect(tokenReminder(inDays(7), NOW)).toEqual({
      id: `canvas-token:${inDays(7)}`,
      title: "Your Canvas token expires in 7 days",
      body: "Make a new one in Tuvora before then and Canvas keeps syncing. It takes about a minute.",
      now: 630,
    });
    expect(tokenBanner(inDays(7), null, NOW)?.title).toBe("Your Canvas token expires in 7 days.");
    expect(tokenReminder(inDays(8), NOW)).toBeNull();
    expect(tokenBanner(inDays(8), null, NOW)).toBeNull();
    expect(tokenReminder(inDays(1), NOW)?.title).toBe("Your Canvas token expires tomorrow");
  });

  it("'Not now' hides the banner until the next day; an expired or refused token's banner stays", () => {
    hideBannerToday(NOW);
    expect(tokenBanner(inDays(3), null, NOW)).toBeNull();
    expect(tokenBanner(inDays(3), null, new Date(2026, 2, 10, 9))?.expired).toBe(false);
    expect(tokenBanner(inDays(-1), null, NOW)).toMatchObject({ expired: true, title: "Your Canvas token has expired." });
    expect(tokenBanner(inDays(30), "Canvas rejected the token (401). Check it in Settings or make a new one.", NOW)?.expired).toBe(true);
  });

  it("accepts dates up to 90 days ahead and a past one", () => {
    expect(expiryProblem(inDays(91), NOW)).toBe(`Canvas allows 90 days at most, so it can't be later than ${dateText(new Date(2026, 5, 7), NOW)}.`);
    expect(dateText(new Date(2026, 5, 7), NOW)).toBe("Sun 7 Jun");
    expect(dateText(new Date(2027, 0, 4), NOW)).toBe("Mon 4 Jan 2027");
    expect(expiryProblem(inDays(90), NOW)).toBeNull();
    expect(expiryProblem("", NOW)).toBeNull();
    expect(expiryProblem("2026-02-30", NOW)).toBe("That isn't a date.");
    expect(expiryProblem(inDays(-5), NOW)).toBeNull();
    expect(expiryCardText(inDays(-5), NOW)).toBe("token expired Wed 4 Mar");
    expect(expiryCardText(inDays(20), NOW)).toBe("token expires Sun 29 Mar");
    expect(expiryCardText(inDays(0), NOW)).toBe("token expires today");
    expect(expiryCardText(null, NOW)).toBeNull();
  });
});

describe("connecting", () => {
  let page: FakeCanvas;
  let secrets: Map<string, string>;
  let refreshed = 0;
  let undoRefresh: () => void;
  beforeEach(() => {
    forgetTokenExpiry();
    page = fakeCanvas({
      "/api/v1/users/self": { name: "Mia Chen", short_name: "Mia" },
      "/api/v1/courses": [{ id: 11, name: "INFO1110 Programming", term: {} }],
      "/api/v1/courses/11/assignment_groups": [{ name: "A", assignments: [{ id: 1, name: "Quiz" }] }],
    });
    secrets = new Map();
    page.fake.on("secret_set", (args) => {
      const { key, value } = args as { key: string; value: string };
      secrets.set(key, value);
      return null;
    });
    page.fake.on("secret_delete", (args) => {
      secrets.delete((args as { key: string }).key);
      return null;
    });
    page.fake.on("haptic", () => null);
    refreshed = 0;
    undoRefresh = installCanvasRefresh(() => {
      refreshed++;
    });
  });
  afterEach(() => {
    undoRefresh();
    page.done();
    forgetTokenExpiry();
  });

  it("stores the token, reads Canvas and sets the expiry 90 days on", async () => {
    expect(await connectCanvas("  tok  ", { now: NOW })).toBe("Connected as Mia. 1 unit · 1 deadline.");
    expect(secrets.get("canvas_token")).toBe("tok");
    expect(page.settings.get("canvasTokenExpires")).toBe(inDays(90));
    expect(refreshed).toBe(1);
    expect(page.fake.calls.filter((c) => c.cmd === "haptic").map((c) => c.args)).toEqual([{ pattern: "alignment" }]);
  });

  it("deletes a token Canvas rejects and advises on it", async () => {
    page.route("/api/v1/users/self", { status: 401 });
    await expect(connectCanvas("bad")).rejects.toMatchObject({ fix: { title: "Canvas didn't accept this token." } });
    expect(secrets.has("canvas_token")).toBe(false);
    expect(refreshed).toBe(1);
    await expect(connectCanvas(" ")).rejects.toMatchObject({ fix: { title: "Paste your token first." } });
  });

  it("reminds through the notifier only while Canvas is configured", async () => {
    page.settings.set("canvasTokenExpires", localDay(new Date(Date.now() + 3 * 86_400_000)));
    const posted: unknown[] = [];
    page.fake.on("wemi_notify", (args) => {
      posted.push(args);
      return true;
    });
    expect(await notifyTokenReminder(false)).toBe(false);
    expect(await notifyTokenReminder(true)).toBe(true);
    expect(posted).toHaveLength(1);
    expect((posted[0] as { title: string }).title).toBe("Your Canvas token expires in 3 days");
  });
});
