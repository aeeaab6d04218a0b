import { describe, expect, it } from "vitest";
import {
  accountMessage,
  accountProblem,
  checkEmail,
  checkEmailCode,
  checkName,
  checkPassword,
  checkPasswordPair,
  checkResetCode,
  codeDigits,
  formatCountdown,
  formatResetCode,
  isUniversityInbox,
} from "./client";

describe("accountProblem", () => {
  it.each([
    ["account:bad_email", "email"],
    [new Error("account:weak_password:3"), "weak-password"],
    [" account:email_not_configured ", "email-off"],
    ["account:no_such_word", "error"],
    [new Error("command account_sign_in not found"), "unavailable"],
    ["Unknown Command", "unavailable"],
    [{ code: 7 }, "error"],
  ])("%s gives %s", (failure, problem) => {
    expect(accountProblem(failure)).toBe(problem);
  });
});

describe("accountMessage", () => {
  it("words problems for this platform and falls back for unknown ones", () => {
    expect(accountMessage("signed-out").title).toBe("This computer was signed out.");
    expect(accountMessage("offline")).toEqual({
      title: "Could not reach Tuvora. Try again.",
      body: "Check your internet. Nothing has changed on this computer.",
      retry: true,
    });
    expect(accountMessage("nonsense").title).toBe("That did not work.");
    expect(accountMessage("name-email").title).toBe("That looks like your email, not your name.");
  });
});

describe("client checks", () => {
  it.each([
    ["seven characters with a ligature", checkPassword("ab\uFB01defg", "x@y.com"), { ok: true, value: "ab\uFB01defg" }],
    ["seven plain characters", checkPassword("abcdefg", "x@y.com"), { ok: false, problem: "password-short" }],
    ["the e-mail in other case", checkPassword("me@x.EDU", " Me@X.edu "), { ok: false, problem: "password-email" }],
    ["over 1024 units", checkPassword("a".repeat(1025), ""), { ok: false, problem: "password-long" }],
    ["over 128 characters", checkPassword("a".repeat(129), ""), { ok: false, problem: "password-long" }],
    ["a pair that differs", checkPasswordPair("long enough", "long enougH", ""), { ok: false, problem: "password-mismatch" }],
    ["a name with a zero-width space", checkName("Ada\u200BL"), { ok: false, problem: "name-characters" }],
    ["a name with @", checkName("ada@x"), { ok: false, problem: "name-email" }],
    ["a trimmed name", checkName("  Ada  "), { ok: true, value: "Ada" }],
    ["81 characters", checkName("a".repeat(81)), { ok: false, problem: "name-long" }],
    ["a trimmed e-mail", checkEmail(" Ada@Example.com "), { ok: true, value: "Ada@Example.com" }],
    ["two @", checkEmail("a@b@c.com"), { ok: false, problem: "email-at" }],
    ["a double dot", checkEmail("a..b@c.com"), { ok: false, problem: "email-shape" }],
    ["a digit in the last label", checkEmail("a@c.c0m"), { ok: false, problem: "email-domain" }],
    ["a comma", checkEmail("a,b@c.com"), { ok: false, problem: "email-characters" }],
    ["a lower-case reset code", checkResetCode("abcde-1234o"), { ok: true, value: "ABCDE12340" }],
    ["a reset code with U", checkResetCode("ABCDU12345"), { ok: false, problem: "code-shape" }],
    ["an e-mailed code in two groups", checkEmailCode("123 456"), { ok: true, value: "123456" }],
    ["five digits", checkEmailCode("12345"), { ok: false, problem: "email-code-shape" }],
  ])("%s", (_name, got, want) => {
    expect(got).toEqual(want);
  });

  it.each([
    ["ada@uni.sydney.edu.au.", true],
    ["ada@student.ac.nz", true],
    ["ada@EDU", true],
    ["ada@mail.edu.au.example.com", false],
    ["ada@gmail.com", false],
  ])("isUniversityInbox(%s) is %s", (email, want) => {
    expect(isUniversityInbox(email)).toBe(want);
  });

  it("formats codes and countdowns", () => {
    expect(formatResetCode("abcde12345xyz")).toBe("ABCDE-12345");
    expect(formatResetCode("ab-c")).toBe("ABC");
    expect(codeDigits("12 34-5678")).toBe("123456");
    expect([60, 59.2, 0, -3, 125].map(formatCountdown)).toEqual(["1:00", "1:00", "0:00", "0:00", "2:05"]);
  });
});
