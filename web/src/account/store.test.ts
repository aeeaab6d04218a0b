import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { CANVAS_BASE_EVENT } from "../frame";
import { UNIVERSITIES, setAccountUniversity, setCanvasBaseUrl, universityInForce } from "../courses";
import { accountPage, type AccountPage } from "./testing";
import { account, accountStore, applyStatus, refresh, setUniversity } from "./store";

let page: AccountPage;
afterEach(() => {
  page.done();
  setAccountUniversity(null);
  setCanvasBaseUrl(null);
});

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("account store", () => {
  it("keeps the registry's ids in the native list's order, so a sign-up's university is accepted", () => {
    page = accountPage();
    const header = readFileSync(resolve(__dirname, "../../../src/account/canonical.h"), "utf8");
    const list = /k_university_ids\s*=\s*\{([^}]*)\}/.exec(header)![1]!;
    const ids = [...list.matchAll(/"([^"]+)"/g)].map((m) => m[1]);
    expect(UNIVERSITIES.map((u) => u.id)).toEqual(ids);
    expect(ids[0]).toBe("usyd");
    expect(ids.at(-1)).toBe("other");
  });

  it("reads the first Status and counts as not known until then", async () => {
    page = accountPage({ email: "ada@example.com", name: "Ada", university: "uts" });
    expect(accountStore.get()).toMatchObject({ desktop: true, known: false, email: null });
    expect(await refresh()).toEqual({ ok: true });
    expect(accountStore.get()).toMatchObject({ known: true, machine: "m-1", email: "ada@example.com", name: "Ada", university: "uts" });
    expect(universityInForce()).toBe("uts");
  });

  it("lets the Canvas site decide the university when the account names an unknown one", async () => {
    page = accountPage();
    page.settings.set("canvasBaseUrl", "https://canvas.qut.edu.au");
    await applyStatus({ machine: "m", name: "A", email: "a@b.co", university: "hogwarts", university_other: null });
    expect(accountStore.get().university).toBeNull();
    expect(universityInForce()).toBe("qut");
    // A later change of the site is followed while the account has none.
    page.settings.set("canvasBaseUrl", "https://canvas.newcastle.edu.au");
    window.dispatchEvent(new Event(CANVAS_BASE_EVENT));
    await flush();
    await flush();
    expect(universityInForce()).toBe("newcastle");
  });

  it("keeps a typed university name only for other", async () => {
    page = accountPage();
    await applyStatus({ machine: "m", name: "A", email: "a@b.co", university: "uts", university_other: "Somewhere" });
    expect(accountStore.get().universityOther).toBeNull();
    await applyStatus({ machine: "m", name: "A", email: "a@b.co", university: "other", university_other: "Somewhere" });
    expect(accountStore.get()).toMatchObject({ university: "other", universityOther: "Somewhere" });
  });

  it("saves a university without a known Canvas site and leaves the site alone", async () => {
    page = accountPage({ email: "a@b.co" });
    page.settings.set("canvasBaseUrl", "https://canvas.sydney.edu.au");
    expect(await setUniversity("unsw")).toEqual({ ok: true });
    expect(page.calls("account_set_university")).toEqual([{ university: "unsw", universityOther: null }]);
    expect(accountStore.get().university).toBe("unsw");
    expect(page.settings.get("canvasBaseUrl")).toBe("https://canvas.sydney.edu.au");
    // A chosen university with a site moves it, even from another site.
    expect(await setUniversity("uts")).toEqual({ ok: true });
    expect(page.settings.get("canvasBaseUrl")).toBe("https://canvas.uts.edu.au");
    expect(await setUniversity("other", "Hogwarts")).toEqual({ ok: true });
    expect(page.calls("account_set_university").at(-1)).toEqual({ university: "other", universityOther: "Hogwarts" });
  });

  it("moves the Canvas site on sign-in only when none was set", async () => {
    page = accountPage({ university: "uts" });
    expect(await account.signIn(" ada@example.com ", "pw")).toEqual({ ok: true });
    expect(page.calls("account_sign_in")).toEqual([{ email: "ada@example.com", password: "pw" }]);
    expect(page.settings.get("canvasBaseUrl")).toBe("https://canvas.uts.edu.au");

    await applyStatus({ ...page.status, email: null, university: null });
    page.status.university = "usyd";
    await account.signIn("bo@example.com", "pw");
    expect(accountStore.get().university).toBe("usyd");
    expect(page.settings.get("canvasBaseUrl")).toBe("https://canvas.uts.edu.au");
  });

  it("re-reads the status when the server has ended the session", async () => {
    page = accountPage({ email: "a@b.co" });
    await refresh();
    page.fail("account_sign_out", "account:signed_out");
    page.status = { ...page.status, email: null, name: null };
    expect(await account.signOut()).toEqual({ ok: false, problem: "signed-out" });
    await flush();
    expect(page.calls("account_status")).toHaveLength(2);
    expect(accountStore.get().email).toBeNull();
  });

  it("answers problems, and unavailable outside the desktop program", async () => {
    page = accountPage();
    page.fail("account_sign_in", "account:rate_limited");
    expect(await account.signIn("a@b.co", "x")).toEqual({ ok: false, problem: "rate-limited" });
    expect(await account.signUp(" Ada ", " a@b.co ", "pw", { university: "uts", other: "x" })).toEqual({ ok: false, problem: "verify-email" });
    expect(page.calls("account_sign_up")).toEqual([{ name: "Ada", email: "a@b.co", password: "pw", university: "uts", universityOther: null }]);
    expect(await account.resendCode("a@b.co")).toEqual({ ok: true });
    page.done();
    page = accountPage();
    delete window.__TUVORA_IPC__;
    const { forgetAccount } = await import("./store");
    forgetAccount();
    expect(await account.signIn("a@b.co", "x")).toEqual({ ok: false, problem: "unavailable" });
  });
});
