import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AppDataProvider, emptyAppData } from "../frame";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { AccessSection, accessState, formatUsd } from "./access";
import { currentAiPolicy, resetAiPolicyCache } from "./policy";
import { providersStatus, resetProvidersState, runKeyCheck } from "./providers";
import { normaliseAllowance, type Allowance } from "./route";
import { ClaudeModelsCard } from "./settingsPage";
import { AiSetupSettings, AiSetupWizard } from "./setup";
import type { ProviderId } from "./types";

const allowance = (fields: Record<string, unknown>): Allowance => normaliseAllowance({ enabled: true, budgetMicros: 1_000_000, remainingMicros: 900_000, ...fields })!;

describe("access state", () => {
  it.each([
    ["no allowance", null, { kind: "offline" }],
    ["approved but the daily ceiling is hit", allowance({ request: "approved", blocked: "daily_ceiling" }), { kind: "blocked", why: "daily_ceiling" }],
    ["disabled with a request", allowance({ enabled: false, request: "requested" }), { kind: "pending" }],
    ["disabled without one", allowance({ enabled: false }), { kind: "paused" }],
    ["signed out", allowance({ blocked: "not_signed_in" }), { kind: "signed_out" }],
    ["approved", allowance({ request: "approved" }), { kind: "on", remaining: 900_000, budget: 1_000_000 }],
    ["approved and used up", allowance({ request: "approved", remainingMicros: 0 }), { kind: "spent" }],
    ["declined with a date", allowance({ request: "declined", requestAgainAt: "2026-03-01T00:00:00Z" }), { kind: "declined", again: new Date("2026-03-01T00:00:00Z") }],
    ["nothing asked yet", allowance({}), { kind: "can_request", again: false }],
  ])("%s", (_name, a, expected) => {
    expect(accessState(a)).toEqual(expected);
  });

  it.each([
    [1_234_567, "US$1.23"],
    [-5, "US$0.00"],
    [0, "US$0.00"],
  ])("formatUsd(%d) is %s", (micros, text) => {
    expect(formatUsd(micros)).toBe(text);
  });
});

type Entry = { id: ProviderId; hasKey: boolean; model: string | null };

// The native provider store as the fake bridge keeps it.
function providerStore(fake: FakeBridge, start: { active: ProviderId | null; selected: ProviderId | null; keys: ProviderId[] }) {
  const state = { ...start, keys: new Set(start.keys), models: new Map<ProviderId, string>() };
  const answer = () => ({
    active: state.active,
    selected: state.selected,
    providers: (["anthropic", "openai", "gemini", "xai"] as ProviderId[]).map((id): Entry => ({ id, hasKey: state.keys.has(id), model: state.models.get(id) ?? null })),
  });
  fake
    .on("ai_providers_status", answer)
    .on("ai_key_set", (a) => {
      state.keys.add((a as { provider: ProviderId }).provider);
      return answer();
    })
    .on("ai_key_clear", (a) => {
      const p = (a as { provider: ProviderId }).provider;
      state.keys.delete(p);
      if (state.active === p) state.active = null;
      return answer();
    })
    .on("ai_provider_select", (a) => {
      const p = (a as { provider: ProviderId }).provider;
      state.selected = p;
      if (state.keys.has(p)) state.active = p;
      return answer();
    })
    .on("ai_model_select", (a) => {
      const { provider, model } = a as { provider: ProviderId; model: string | null };
      if (model) state.models.set(provider, model);
      else state.models.delete(provider);
      return answer();
    });
  return state;
}

describe("AI setup screens", () => {
  let fake: FakeBridge;
  let stored: Map<string, unknown>;
  let routeReads = 0;
  beforeEach(() => {
    localStorage.clear();
    resetAiPolicyCache();
    resetProvidersState();
    stored = new Map();
    routeReads = 0;
    fake = installFakeBridge()
      .on("secret_exists", () => false)
      .on("settings_defaults", () => ({ vaultPath: null, quickModel: "claude-sonnet-5", deepModel: "claude-opus-5" }))
      .on("plugin:store|load", () => 1)
      .on("plugin:store|get", (a) => {
        const key = (a as { key: string }).key;
        return stored.has(key) ? [stored.get(key), true] : [null, false];
      })
      .on("plugin:store|set", (a) => void stored.set((a as { key: string }).key, (a as { value: unknown }).value))
      .on("plugin:store|delete", (a) => stored.delete((a as { key: string }).key))
      .on("plugin:store|save", () => null)
      .on("haptic", () => null)
      .on("ai_route", () => {
        routeReads++;
        return { kind: "none", trial: null };
      });
    window.__TUVORA_IPC__ = {} as never;
  });
  afterEach(() => {
    restoreBridge();
    delete window.__TUVORA_IPC__;
  });

  const frame = (children: ReactNode) =>
    render(
      <AppDataProvider data={emptyAppData(new Date(), true)}>
        <MemoryRouter>{children}</MemoryRouter>
      </AppDataProvider>,
    );

  it("a rejected key is cleared from the keyring at once and its fix shown", async () => {
    providerStore(fake, { active: null, selected: null, keys: [] });
    fake.on("ai_key_check", () => ({ ok: false, detail: "rejected" }));
    frame(<AiSetupSettings />);
    fireEvent.change(await screen.findByLabelText("Claude API key"), { target: { value: " sk-ant-wrong " } });
    fireEvent.click(screen.getByRole("button", { name: "Save and check" }));
    expect(await screen.findByText("Anthropic didn't accept this key.")).toBeTruthy();
    expect(fake.calls.filter((c) => c.cmd === "ai_key_clear").map((c) => c.args)).toEqual([{ provider: "anthropic" }]);
    expect(providersStatus().providers.find((p) => p.id === "anthropic")?.hasKey).toBe(false);
    expect((screen.getByLabelText("Claude API key") as HTMLInputElement).value).toBe("");
  });

  it("a key the keyring refuses stays typed in the field", async () => {
    providerStore(fake, { active: null, selected: null, keys: [] });
    fake.on("ai_key_set", () => {
      throw "keyring locked";
    });
    frame(<AiSetupSettings />);
    fireEvent.change(await screen.findByLabelText("Claude API key"), { target: { value: "sk-ant-x" } });
    fireEvent.click(screen.getByRole("button", { name: "Save and check" }));
    expect(await screen.findByText("Tuvora couldn't save that to your keyring.")).toBeTruthy();
    expect((screen.getByLabelText("Claude API key") as HTMLInputElement).value).toBe("sk-ant-x");
  });

  it("an xAI key saved while Claude is active makes xAI selected and active", async () => {
    providerStore(fake, { active: "anthropic", selected: "anthropic", keys: ["anthropic"] });
    fake.on("ai_key_check", () => ({ ok: true, models: ["grok-4.7"] }));
    frame(<AiSetupSettings />);
    fireEvent.click(await screen.findByRole("button", { name: /^Grok/ }));
    fireEvent.change(screen.getByLabelText("Grok API key"), { target: { value: "xai-good" } });
    fireEvent.click(screen.getByRole("button", { name: "Save and check" }));
    expect(await screen.findByText("Key works. xAI lets it use 1 model.")).toBeTruthy();
    expect(providersStatus()).toMatchObject({ active: "xai", selected: "xai" });
    expect(screen.getByText("Wemi answers with Grok.")).toBeTruthy();
  });

  it("with OpenAI active and Gemini only picked, the summary says OpenAI and nothing is selected", async () => {
    providerStore(fake, { active: "openai", selected: "openai", keys: ["openai", "gemini"] });
    frame(<AiSetupSettings />);
    fireEvent.click(await screen.findByRole("button", { name: /^Gemini/ }));
    expect(screen.getByText("Wemi answers with OpenAI.")).toBeTruthy();
    expect(screen.getByText("Your Gemini key is in your keyring.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Use Gemini" })).toBeTruthy();
    expect(fake.calls.some((c) => c.cmd === "ai_provider_select")).toBe(false);
  });

  it("the can't-use warning shows only after a successful check", async () => {
    const state = providerStore(fake, { active: "xai", selected: "xai", keys: ["xai"] });
    state.models.set("xai", "grok-4.3");
    frame(<AiSetupSettings />);
    await screen.findByText("Grok 4.3 answers quick questions and deep thinking.");
    expect(screen.queryByText(/can't use/)).toBeNull();
    fake.on("ai_key_check", () => ({ ok: false, detail: "unreachable" }));
    await act(() => runKeyCheck("xai").then(() => {}));
    expect(screen.queryByText(/can't use/)).toBeNull();
    fake.on("ai_key_check", () => ({ ok: true, models: ["grok-4.7"] }));
    await act(() => runKeyCheck("xai").then(() => {}));
    expect(screen.getByText("Your key can't use Grok 4.3. Choose another.")).toBeTruthy();
  });

  it("in the setup, skipping turns No-AI mode on and choosing a key turns it off", async () => {
    providerStore(fake, { active: null, selected: null, keys: [] });
    const reports: [string, boolean][] = [];
    frame(<AiSetupWizard onRouteChange={(kind, waiting) => reports.push([kind, waiting])} />);
    const choices = await screen.findByRole("radiogroup", { name: "How Wemi thinks" });
    fireEvent.click(within(choices).getByRole("radio", { name: /Skip AI for now/ }));
    expect(currentAiPolicy().noAi).toBe(true);
    fireEvent.click(within(choices).getByRole("radio", { name: /Use my own key/ }));
    expect(currentAiPolicy().noAi).toBe(false);
    expect(screen.getByLabelText("Claude API key")).toBeTruthy();
    await waitFor(() => expect(reports.at(-1)).toEqual(["none", false]));
  });

  it("choosing the default Claude quick model removes the setting, with undo", async () => {
    stored.set("quickModel", "claude-sonnet-5-5");
    providerStore(fake, { active: "anthropic", selected: "anthropic", keys: ["anthropic"] });
    frame(<ClaudeModelsCard />);
    const quick = await screen.findByRole("group", { name: "Quick answers" });
    fireEvent.click(within(quick).getByRole("button", { name: "Sonnet 5, default" }));
    await waitFor(() => expect(stored.has("quickModel")).toBe(false));
    fireEvent.click(within(quick).getByRole("button", { name: "Sonnet 5.5" }));
    await waitFor(() => expect(stored.get("quickModel")).toBe("claude-sonnet-5-5"));
  });

  it("a usage report lowers the remaining amount without a read, and spent shows only at 0", async () => {
    fake.on("ai_route", () => {
      routeReads++;
      return { kind: "trial", trial: { enabled: true, request: "approved", budgetMicros: 1_000_000, remainingMicros: 900_000 } };
    });
    frame(<AccessSection compact />);
    expect(await screen.findByText("On. US$0.90 of US$1.00 left.")).toBeTruthy();
    const reads = routeReads;
    act(() => fake.emit("ai-trial-usage", { costMicros: 100_000, remainingMicros: 800_000 }));
    expect(screen.getByText("On. US$0.80 of US$1.00 left.")).toBeTruthy();
    act(() => fake.emit("ai-trial-usage", { costMicros: 800_000, remainingMicros: 0 }));
    expect(screen.getByText("Your Tuvora access is used up. Add your own key in Settings to keep going.")).toBeTruthy();
    expect(routeReads).toBe(reads);
  });

  it("a declined request whose date has passed offers the form again, and a second submit while busy is ignored", async () => {
    let answer: (v: unknown) => void = () => {};
    fake
      .on("ai_route", () => ({ kind: "none", trial: { enabled: true, request: "declined", requestAgainAt: "2020-01-01T00:00:00Z" } }))
      .on("ai_trial_request", () => new Promise((r) => (answer = r)));
    frame(<AccessSection />);
    expect(await screen.findByText("It couldn't be turned on last time. You can ask once more.")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("A note with your request (optional)"), { target: { value: "For my thesis" } });
    fireEvent.click(screen.getByRole("button", { name: "Ask again" }));
    expect(await screen.findByRole("button", { name: "Sending" })).toBeTruthy();
    fireEvent.submit(screen.getByRole("button", { name: "Sending" }).closest("form")!);
    expect(fake.calls.filter((c) => c.cmd === "ai_trial_request").map((c) => c.args)).toEqual([{ note: "For my thesis" }]);
    await act(async () => answer({ request: "requested" }));
    await waitFor(() => expect((screen.getByLabelText("A note with your request (optional)") as HTMLTextAreaElement).value).toBe(""));
  });
});
