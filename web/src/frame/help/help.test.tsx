import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../../shell";
import { FrameSlotsProvider } from "../data";
import { SUPPORT_EMAIL } from "../update";
import { checkHelpRequest, HELP_CODES, sendHelp, type HelpCode } from "./api";
import { copyHelpDetails, helpDetailsLine, helpMessageFor } from "./model";
import { HelpFooter } from "./HelpFooter";
import { NeedAHand } from "./NeedAHand";

const RENDER_TIMEOUT = 30_000;
// How long a query waits for the dialog on a busy machine.
const WAIT = { timeout: 10_000 };
const req = (message: string, where = "settings:help") => ({ message, context: { where }, includeDetails: true });

describe("the interface's check of a help request", () => {
  it.each([
    { name: "a plain message", message: "The planner lost my week", where: "settings:help", expected: null },
    { name: "only white space", message: " \n\t ", where: "settings:help", expected: "bad_request" },
    { name: "exactly 4000 characters after trimming", message: `  ${"é".repeat(4000)}  `, where: "wizard:ai", expected: null },
    { name: "4001 characters", message: "a".repeat(4001), where: "wizard:ai", expected: "bad_request" },
    { name: "4000 emoji (code points, not UTF-16 units)", message: "😀".repeat(4000), where: "wizard:ai", expected: null },
    { name: "a capital in the tag", message: "hi", where: "Settings:help", expected: "bad_request" },
    { name: "a blank inside the tag", message: "hi", where: "settings help", expected: "bad_request" },
    { name: "blanks around the tag", message: "hi", where: " settings:help ", expected: "bad_request" },
    { name: "an 81-character tag", message: "hi", where: "a".repeat(81), expected: "bad_request" },
  ])("$name", ({ message, where, expected }) => {
    expect(checkHelpRequest(req(message, where))).toBe(expected);
  });
});

describe("every failed send has its words", () => {
  const texts: Array<[HelpCode, string, string, string]> = [
    ["bad_request", "", "Write a message first.", "A sentence or two about what happened is plenty."],
    ["bad_request", "x".repeat(4001), "That is longer than 4000 characters.", "Shorten it a little and send it again."],
    [
      "bad_request",
      "A short message the server did not take",
      "Tuvora's server refused this message.",
      `Change it a little and send it again, or email ${SUPPORT_EMAIL}. Your message is still here.`,
    ],
    ["offline", "hi", "Couldn't reach Tuvora.", "Check your internet and send it again. Your message is still here."],
    [
      "rate_limited",
      "hi",
      "That's a lot of messages in a short time.",
      `Wait an hour and send it again, or email ${SUPPORT_EMAIL}. Your message is still here.`,
    ],
    ["not_signed_in", "hi", "Sign in to send a message from the app.", `Or email ${SUPPORT_EMAIL} from your own mail app.`],
    ["inactive", "hi", "Your account is switched off, so the app can't send this.", `Email ${SUPPORT_EMAIL} instead.`],
    ["unavailable", "hi", "Messages can't be sent from the app right now.", `Email ${SUPPORT_EMAIL} instead. Your message is still here to copy.`],
  ];
  it.each(texts)("%s for %j", (code, message, title, body) => {
    expect(helpMessageFor(code, message)).toEqual({ title, body });
  });
  it("covers every code", () => {
    expect(new Set(texts.map(([code]) => code))).toEqual(new Set(HELP_CODES));
  });
});

describe("details", () => {
  it.each([
    [{ appVersion: "0.9.10", os: "Debian GNU/Linux 12" }, "Tuvora 0.9.10 · Debian GNU/Linux 12 · settings:help"],
    [{ appVersion: "", os: "Linux" }, "Linux · settings:help"],
    [null, "settings:help"],
  ])("%j", (details, line) => {
    expect(helpDetailsLine(details, "settings:help")).toBe(line);
  });
});

describe("with the desktop bridge", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
    window.__TUVORA_IPC__ = fake;
    fake.on("help_details", () => ({ appVersion: "0.9.10", os: "Debian GNU/Linux 12" }));
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
    restoreBridge();
  });

  it("sends the trimmed message and passes the answer on", async () => {
    fake.on("help_send", () => ({ ok: false, code: "rate_limited" }));
    expect(await sendHelp(req("  help me  "))).toEqual({ ok: false, code: "rate_limited" });
    expect(fake.calls.at(-1)).toEqual({ cmd: "help_send", args: { req: req("help me") } });
  });

  it("never asks native code about a request it refuses, and reads a rejected call as unavailable", async () => {
    expect(await sendHelp(req("   "))).toEqual({ ok: false, code: "bad_request" });
    expect(fake.calls.filter((c) => c.cmd === "help_send")).toEqual([]);
    fake.on("help_send", () => {
      throw "invalid args";
    });
    expect(await sendHelp(req("hi"))).toEqual({ ok: false, code: "unavailable" });
  });

  it("copies the details line and the first 300 characters of the message with its white space folded", async () => {
    const text = await copyHelpDetails("crash:today", `  Cannot read\n\n properties ${"x".repeat(400)}`);
    const [line, message] = text.split("\n");
    expect(line).toBe("Tuvora 0.9.10 · Debian GNU/Linux 12 · crash:today");
    expect(message).toBe(`Cannot read properties ${"x".repeat(300 - "Cannot read properties ".length)}`);
    expect(await copyHelpDetails("crash:today", " \n ")).toBe("Tuvora 0.9.10 · Debian GNU/Linux 12 · crash:today");
  });

  describe("the dialog", { timeout: RENDER_TIMEOUT }, () => {
    const signedIn = { account: { kind: "account", name: "Ada", email: "ada@example.com" } };
    const open = async () => {
      render(
        <FrameSlotsProvider value={signedIn}>
          <NeedAHand variant="button" context={{ where: "settings:help" }} />
        </FrameSlotsProvider>,
      );
      fireEvent.click(screen.getByRole("button", { name: "Send us a message" }));
      return screen.findByRole("dialog", { name: "Need a hand?" }, WAIT);
    };

    it.each([
      { code: "offline", mail: false },
      { code: "bad_request", mail: false },
      { code: "rate_limited", mail: true },
      { code: "unavailable", mail: true },
    ])("a failed send ($code) keeps the message and offers mail: $mail", async ({ code, mail }) => {
      fake.on("help_send", () => ({ ok: false, code }));
      const dialog = await open();
      // The details line arrives with its own call after the dialog opens.
      expect(await within(dialog).findByText("Tuvora 0.9.10 · Debian GNU/Linux 12 · settings:help", {}, WAIT)).toBeTruthy();
      fireEvent.change(within(dialog).getByLabelText("Your message"), { target: { value: "The planner lost my week" } });
      fireEvent.click(within(dialog).getByRole("button", { name: "Send" }));
      const alert = await within(dialog).findByRole("alert", {}, WAIT);
      expect(alert.textContent).toContain(helpMessageFor(code as HelpCode, "The planner lost my week").title);
      expect(within(alert).queryByRole("link", { name: `Email ${SUPPORT_EMAIL}` }) !== null).toBe(mail);
      expect((within(dialog).getByLabelText("Your message") as HTMLTextAreaElement).value).toBe("The planner lost my week");
    });

    it("a sent message says so, and the next opening starts empty", async () => {
      fake.on("help_send", () => ({ ok: true, code: null }));
      const dialog = await open();
      fireEvent.click(within(dialog).getByRole("checkbox", { name: "Include app version and where I am" }));
      expect(within(dialog).getByText("Only your message goes, with your account's email to reply to.")).toBeTruthy();
      fireEvent.change(within(dialog).getByLabelText("Your message"), { target: { value: "Thanks" } });
      fireEvent.click(within(dialog).getByRole("button", { name: "Send" }));
      await screen.findByRole("dialog", { name: "Message sent" }, WAIT);
      expect(screen.getByText("Sent. We'll reply to ada@example.com.")).toBeTruthy();
      expect(fake.calls.find((c) => c.cmd === "help_send")?.args).toEqual({
        req: { message: "Thanks", includeDetails: false, context: { where: "settings:help" } },
      });
      fireEvent.click(screen.getByRole("button", { name: "Done" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
      fireEvent.click(screen.getByRole("button", { name: "Send us a message" }));
      const again = await screen.findByRole("dialog", { name: "Need a hand?" }, WAIT);
      expect((within(again).getByLabelText("Your message") as HTMLTextAreaElement).value).toBe("");
    });

    it("the crash footer copies the details, or says it could not", async () => {
      const writeText = vi.fn(async (_text: string) => {});
      Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
      render(<HelpFooter where="crash:today" message="Cannot read properties of undefined" />);
      expect(screen.getByRole("link", { name: "tuvora.marvosten.com/download" }).getAttribute("target")).toBe("_blank");
      fireEvent.click(screen.getByRole("button", { name: "Copy the details" }));
      await screen.findByRole("button", { name: "Copied" }, WAIT);
      expect(writeText).toHaveBeenCalledWith("Tuvora 0.9.10 · Debian GNU/Linux 12 · crash:today\nCannot read properties of undefined");
      writeText.mockRejectedValueOnce(new Error("denied"));
      document.execCommand = () => false;
      fireEvent.click(screen.getByRole("button", { name: "Copied" }));
      await screen.findByRole("button", { name: "Couldn't copy" }, WAIT);
    });

    it("without a signed-in account it is a mail link", async () => {
      fake.on("account_status", () => ({ machine: "m", name: null, email: null, university: null, university_other: null }));
      render(<NeedAHand context={{ where: "settings:ai" }} />);
      await waitFor(() => expect(fake.calls.some((c) => c.cmd === "account_status")).toBe(true), WAIT);
      expect(screen.getByRole("link", { name: "Need a hand? Email us" }).getAttribute("href")).toBe(`mailto:${SUPPORT_EMAIL}`);
    });
  });
});
