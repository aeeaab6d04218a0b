import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useAssistantOpen } from "../../frame";
import { notesPages } from "../../notes/testing";
import { saveChat, setIncognito } from "../chats";
import { sampleChat } from "../chats/testing";
import { AssistantMemorySection } from "./MemoryPieces";
import { AssistantProvider, useAssistant } from "./state";
import { FrameHarness, liveData, scripted } from "./testing";

const open = notesPages();
afterEach(() => {
  setIncognito(false);
  localStorage.clear();
});

function Shown() {
  const { chat } = useAssistant();
  const { open: panel } = useAssistantOpen();
  return <output aria-label="open chat">{`${panel ? "panel" : "closed"}: ${chat.map((m) => m.role).join(",")}`}</output>;
}

describe("Settings → Memory with the open chat", () => {
  it("picks up the newest chat in the panel, then distils it", async () => {
    open();
    await saveChat(sampleChat());
    render(
      <FrameHarness data={liveData()}>
        <AssistantProvider engine={scripted().engine}>
          <AssistantMemorySection />
          <Shown />
        </AssistantProvider>
      </FrameHarness>,
    );
    expect(screen.getByText("Nothing to distil yet")).toBeTruthy();
    const pickUp = await screen.findByRole("region", { name: "Pick up where you left off" });
    expect(within(pickUp).getByText("Photosynthesis")).toBeTruthy();
    fireEvent.click(within(pickUp).getByRole("button", { name: "Resume" }));
    await waitFor(() => expect(screen.getByRole("status", { name: "open chat" }).textContent).toBe("panel: user,ai"));
    await within(pickUp).findByText(/, open now/);
    const distil = screen.getByRole("region", { name: "Distil this conversation" });
    expect(within(distil).getByText("2 turns in, 0 points out")).toBeTruthy();
  });
});
