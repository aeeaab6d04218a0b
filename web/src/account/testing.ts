// A desktop page whose account commands and settings file are answered in memory, for the tests of
// the account store, forms and screens.
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { answerStoresFromMemory } from "../shell/testing";
import { forgetAccount } from "./store";
import type { Status } from "./client";

export interface AccountPage {
  fake: FakeBridge;
  // The Status `account_status` and the successful actions answer.
  status: Status;
  settings: Map<string, unknown>;
  // Makes the next call of a command fail with this text ("account:…").
  fail(cmd: string, text: string): void;
  calls(cmd: string): Record<string, unknown>[];
  done(): void;
}

export function accountPage(start: Partial<Status> = {}): AccountPage {
  const fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  forgetAccount();
  const files = answerStoresFromMemory(fake);
  const settings = new Map<string, unknown>();
  files.set("settings.json", settings);
  fake.on("settings_defaults", () => ({}));
  const failures = new Map<string, string[]>();
  const page: AccountPage = {
    fake,
    status: { machine: "m-1", name: null, email: null, university: null, university_other: null, ...start },
    settings,
    fail(cmd, text) {
      failures.set(cmd, [...(failures.get(cmd) ?? []), text]);
    },
    calls: (cmd) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args as Record<string, unknown>),
    done() {
      delete window.__TUVORA_IPC__;
      restoreBridge();
      forgetAccount();
    },
  };
  const answer = (cmd: string, change: (args: Record<string, unknown>) => Partial<Status> | null) =>
    fake.on(cmd, (args) => {
      const queued = failures.get(cmd);
      if (queued?.length) throw new Error(queued.shift());
      const next = change(args as Record<string, unknown>);
      if (next === null) return null;
      page.status = { ...page.status, ...next };
      return page.status;
    });
  answer("account_status", () => ({}));
  answer("account_sign_in", (a) => ({ email: String(a.email), name: page.status.name ?? "Ada Lovelace" }));
  answer("account_sign_up", () => {
    throw new Error("account:verify_email");
  });
  answer("account_verify_email", (a) => ({ email: String(a.email), name: page.status.name ?? "Ada Lovelace" }));
  answer("account_sign_out", () => ({ name: null, email: null, university: null, university_other: null }));
  answer("account_change_password", () => ({}));
  answer("account_reset", (a) => ({ email: String(a.email) }));
  answer("account_reset_with_code", (a) => ({ email: String(a.email) }));
  answer("account_resend_code", () => null);
  answer("account_forgot_password", () => null);
  answer("account_set_university", (a) => ({ university: String(a.university), university_other: (a.universityOther as string | null) ?? null }));
  return page;
}

// For tests of other parts that reach the account through the frame: back to a page that has read
// nothing yet.
export { forgetAccount };
