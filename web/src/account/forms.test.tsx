import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmEmailForm, CreateAccountForm, SignInForm } from "./forms";
import { AccountFlow, UniversityPrompt, forgetPromptDismissal } from "./screens";
import { refresh } from "./store";
import { accountPage, type AccountPage } from "./testing";

let page: AccountPage;
afterEach(() => {
  vi.useRealTimers();
  page.done();
  forgetPromptDismissal();
});

const type = (label: string | RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe("account forms", () => {
  it("shows four errors for an empty sign-up, focuses Name and sends nothing", async () => {
    page = accountPage();
    render(<CreateAccountForm onVerify={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Name")));
    for (const error of ["Enter your name.", "Enter your email.", "Choose your university.", "Enter a password."]) {
      expect(screen.getByText(error)).toBeTruthy();
    }
    expect(page.calls("account_sign_up")).toEqual([]);
  });

  it("ignores a second submit while the first runs", async () => {
    page = accountPage();
    let release: () => void = () => {};
    page.fake.on("account_sign_in", () => new Promise((r) => (release = () => r({ ...page.status, email: "a@b.co" }))));
    render(<SignInForm onResetRequired={() => {}} onUnverified={() => {}} />);
    type("Email", "a@b.co");
    type("Password", "long enough");
    const form = screen.getByRole("form", { name: "Sign in" });
    fireEvent.submit(form);
    fireEvent.submit(form);
    await waitFor(() => expect(screen.getByRole("button", { name: "Signing in" })).toBeTruthy());
    expect(page.calls("account_sign_in")).toHaveLength(1);
    await act(async () => release());
  });

  it("submits a pasted code at once, and clears and refocuses after a wrong one", async () => {
    page = accountPage();
    page.fail("account_verify_email", "account:wrong_code");
    render(<ConfirmEmailForm pending={{ email: "a@b.co", reason: "signup" }} onDifferentEmail={() => {}} />);
    const code = screen.getByLabelText("6-digit code") as HTMLInputElement;
    fireEvent.change(code, { target: { value: "123 456" } });
    await waitFor(() => expect(screen.getByText("That code did not work.")).toBeTruthy());
    expect(page.calls("account_verify_email")).toEqual([{ email: "a@b.co", code: "123456" }]);
    expect(code.value).toBe("");
    expect(document.activeElement).toBe(code);
    expect(code.getAttribute("aria-invalid")).toBe("true");
  });

  it("counts the resend down from a minute", async () => {
    vi.useFakeTimers({ now: new Date("2026-03-02T10:00:00Z") });
    page = accountPage();
    render(<ConfirmEmailForm pending={{ email: "a@b.co", reason: "signin" }} onDifferentEmail={() => {}} />);
    expect(screen.getByRole("button", { name: "Resend code in 1:00" })).toHaveProperty("disabled", true);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByRole("button", { name: "Resend code in 0:59" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(59_000));
    expect(screen.getByRole("button", { name: "Resend code" })).toHaveProperty("disabled", false);
  });

  it("warns about a university inbox until waved through for that domain", () => {
    page = accountPage();
    render(<CreateAccountForm onVerify={() => {}} />);
    const note = () => screen.queryByText(/Uni inboxes block Tuvora's emails/);
    type("Email", "ada@gmail.com");
    expect(note()).toBeNull();
    type("Email", "ada@uni.sydney.edu.au");
    expect(note()).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Use it anyway" }));
    expect(note()).toBeNull();
    type("Email", "ada@student.unsw.edu.au");
    expect(note()).toBeTruthy();
  });
});

describe("account flow", () => {
  const flow = () =>
    render(
      <MemoryRouter>
        <AccountFlow />
      </MemoryRouter>,
    );

  it("opens in sign-in mode with a known e-mail filled in", async () => {
    page = accountPage({ email: "ada@example.com" });
    await refresh();
    flow();
    expect(screen.getByRole("heading", { name: "Sign in to Tuvora" })).toBeTruthy();
    expect((screen.getByLabelText("Email") as HTMLInputElement).value).toBe("ada@example.com");
  });

  it("brings back the name and university after Use a different email", async () => {
    page = accountPage();
    await refresh();
    flow();
    expect(screen.getByRole("heading", { name: "Set up Tuvora" })).toBeTruthy();
    type("Name", "Ada Lovelace");
    type("Email", "ada@example.com");
    fireEvent.change(screen.getByLabelText("University"), { target: { value: "uts" } });
    type("Password", "correct horse");
    type("Password again", "correct horse");
    fireEvent.submit(screen.getByRole("form", { name: "Create an account" }));
    await waitFor(() => expect(screen.getByRole("heading", { name: "Check your email" })).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Use a different email" }));
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Ada Lovelace");
    expect((screen.getByLabelText("University") as HTMLSelectElement).value).toBe("uts");
    expect((screen.getByLabelText("Email") as HTMLInputElement).value).toBe("");
  });

  it("lands on the reset form when the password was reset", async () => {
    page = accountPage();
    await refresh();
    page.fail("account_sign_in", "account:reset_required");
    flow();
    fireEvent.click(within(screen.getByRole("group", { name: "Create an account or sign in" })).getByRole("button", { name: "Sign in" }));
    type("Email", "ada@example.com");
    type("Password", "whatever it was");
    fireEvent.submit(screen.getByRole("form", { name: "Sign in" }));
    await waitFor(() => expect(screen.getByText("Your password was reset. Use the code you were given.")).toBeTruthy());
  });
});

describe("university prompt", () => {
  it("hides after Not now until the page loads again, and never shows with a university", async () => {
    page = accountPage({ email: "ada@example.com" });
    await refresh();
    const { unmount } = render(<UniversityPrompt />);
    expect(screen.getByText("Which university are you at?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(screen.queryByText("Which university are you at?")).toBeNull();
    unmount();
    render(<UniversityPrompt />);
    expect(screen.queryByText("Which university are you at?")).toBeNull();
    forgetPromptDismissal();
    page.status.university = "uts";
    await refresh();
    render(<UniversityPrompt />);
    expect(screen.queryByText("Which university are you at?")).toBeNull();
  });
});
