import { act, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FrameDataProvider, RootSlots, useApp, useFrameSlots } from "../frame";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { installAi } from "./install";
import { installAiNotes } from "./notes";
import { resetAiPolicyCache, setNoAi } from "./policy";
import { resetProvidersState, runKeyCheck } from "./providers";

function Probe() {
  const { live } = useApp();
  const { noAi } = useFrameSlots();
  return (
    <p data-testid="probe">
      {`${live.ai}|${live.aiRoute?.kind}|${live.aiRoute?.trial?.remainingMicros}|${live.models?.quick}|${live.keyRejected}|${noAi}`}
    </p>
  );
}

describe("the AI in the application context", () => {
  let fake: FakeBridge;
  let undo: () => void;
  beforeEach(() => {
    localStorage.clear();
    resetAiPolicyCache();
    resetProvidersState();
    fake = installFakeBridge()
      .on("secret_exists", () => false)
      .on("ai_providers_status", () => ({ active: "gemini", selected: "gemini", providers: [{ id: "gemini", hasKey: true, model: null }] }))
      .on("settings_defaults", () => ({ vaultPath: null }))
      .on("plugin:store|load", () => 1)
      .on("plugin:store|get", () => [null, false])
      .on("ai_route", () => ({ kind: "trial", trial: { enabled: true, remainingMicros: 900, budgetMicros: 1000 } }))
      .on("ai_key_check", () => ({ ok: false, detail: "rejected" }));
    window.__TUVORA_IPC__ = {} as never;
    undo = installAi();
  });
  afterEach(() => {
    undo();
    restoreBridge();
    delete window.__TUVORA_IPC__;
  });

  it("fills live.ai from the status, lowers the allowance on a usage report and follows key checks and No-AI", async () => {
    render(
      <FrameDataProvider>
        <RootSlots>
          <Probe />
        </RootSlots>
      </FrameDataProvider>,
    );
    const probe = () => screen.getByTestId("probe").textContent;
    await waitFor(() => expect(probe()).toBe("true|trial|900|gemini-3.5-flash-lite|false|false"));
    act(() => fake.emit("ai-trial-usage", { costMicros: 50, remainingMicros: 850 }));
    expect(probe()).toBe("true|trial|850|gemini-3.5-flash-lite|false|false");
    await act(() => runKeyCheck("gemini").then(() => {}));
    await waitFor(() => expect(probe()).toMatch(/\|true\|false$/));
    act(() => setNoAi(true));
    expect(probe()).toMatch(/\|true$/);
  });

  it("refresh reads the whole record again: route, models and the notes folder", async () => {
    let notes = 3;
    const undoNotes = installAiNotes({ summary: async () => ({ name: "Study", notes }), readText: async () => null, writeText: async () => {} });
    function Refresh() {
      const { live, refresh } = useApp();
      return <button onClick={() => void refresh()}>{`${live.aiRoute?.kind}|${live.vault?.name}|${live.vault?.notes}|${live.models?.quick}`}</button>;
    }
    try {
      render(
        <FrameDataProvider>
          <Refresh />
        </FrameDataProvider>,
      );
      const shown = () => screen.getByRole("button").textContent;
      await waitFor(() => expect(shown()).toBe("trial|Study|3|gemini-3.5-flash-lite"));
      notes = 4;
      fake.on("ai_route", () => ({ kind: "none" }));
      fake.on("ai_providers_status", () => ({ active: null, selected: null, providers: [] }));
      act(() => screen.getByRole("button").click());
      await waitFor(() => expect(shown()).toBe("none|Study|4|claude-sonnet-5"));
    } finally {
      undoNotes();
    }
  });
});
