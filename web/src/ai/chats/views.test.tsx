import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { unzipSync } from "fflate";
import { afterEach, describe, expect, it, vi } from "vitest";
import { notesPages } from "../../notes/testing";
import { sampleChat } from "./testing";
import { MemorySection, chatWhen, memoryZip, saveChat, saveMemory, setIncognito } from ".";

// Deep searches held back by query, to answer out of order.
const held = vi.hoisted(() => new Map<string, Promise<void>>());
vi.mock("./store", async (original) => {
  const real = await original<typeof import("./store")>();
  return { ...real, searchChatsDeep: async (q: string) => (await held.get(q), real.searchChatsDeep(q)) };
});

const open = notesPages();
afterEach(() => setIncognito(false));

const chat = sampleChat();

describe("Settings → Memory", () => {
  it("lists memories and chats, edits, deletes and clears", async () => {
    const page = open();
    await saveChat(chat);
    await saveMemory({ id: "2026-03-09-photosynthesis", topic: "Photosynthesis", units: ["BIO101"], conversationId: chat.id, turns: 2, established: ["Light makes sugar in leaves."], openThreads: [] }, new Date());
    render(<MemorySection />);
    const memories = await screen.findByRole("region", { name: "Saved memories" });
    await within(memories).findByText("Light makes sugar in leaves.");
    const chats = screen.getByRole("region", { name: "All chats" });
    await within(chats).findByText("Explain photosynthesis");

    fireEvent.click(within(memories).getByRole("button", { name: "Edit" }));
    fireEvent.change(within(memories).getByLabelText("What was established"), { target: { value: "- First\n\n* Second" } });
    fireEvent.click(within(memories).getByRole("button", { name: "Save" }));
    await within(memories).findByText("Second");
    expect(page.get("Memory/2026-03-09-photosynthesis.md")).toContain("- First\n- Second\n");

    setIncognito(true);
    await waitFor(() => expect(within(chats).getByRole("button", { name: "Delete" })).toHaveProperty("disabled", true));
    setIncognito(false);
    await waitFor(() => expect(within(chats).getByRole("button", { name: "Delete" })).toHaveProperty("disabled", false));
    fireEvent.click(within(chats).getByRole("button", { name: "Delete" }));
    fireEvent.click(within(chats).getByRole("button", { name: "Delete" }));
    await within(chats).findByText("No chats yet");
    expect(page.has(`Chats/${chat.id}.md`)).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    fireEvent.click(within(screen.getByRole("group", { name: "Delete every memory note?" })).getByRole("button", { name: "Clear" }));
    await screen.findByText("Cleared 1 memory note.");
    expect(page.has("Memory/2026-03-09-photosynthesis.md")).toBe(false);
  });

  it("shows the newest search's matches when an older search answers after it", async () => {
    open();
    await saveChat(chat);
    render(<MemorySection />);
    const chats = await screen.findByRole("region", { name: "All chats" });
    await within(chats).findByText("Explain photosynthesis");
    let answer = () => {};
    held.set("zebra", new Promise<void>((resolve) => (answer = resolve)));
    const search = within(chats).getByLabelText("Search your chats");
    fireEvent.change(search, { target: { value: "zebra" } });
    await within(chats).findByText("No chat matches that search.");
    await new Promise((resolve) => setTimeout(resolve, 400));
    // Only the answer says "oxygen": the deep search finds it.
    fireEvent.change(search, { target: { value: "oxygen" } });
    await within(chats).findByText("1 of 1", undefined, { timeout: 3000 });
    answer();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(within(chats).getByText("1 of 1")).toBeTruthy();
    held.clear();
  });

  it("zips memory and chat notes in their folders", async () => {
    const page = open();
    await saveChat(chat);
    page.put("Memory/a.md", "# A\n");
    page.put("Memory/.hidden.md", "x");
    const files = unzipSync(await memoryZip());
    expect(Object.keys(files).sort()).toEqual([`Chats/${chat.id}.md`, "Memory/a.md"]);
    expect(new TextDecoder().decode(files["Memory/a.md"])).toBe("# A\n");
  });

  it.each([
    [30_000, "just now"],
    [5 * 60_000, "5 min ago"],
    [3 * 3_600_000, "3 h ago"],
    [2 * 86_400_000, "2 d ago"],
  ])("%d ms ago reads %j", (ms, text) => {
    const now = new Date("2026-03-20T00:00:00Z");
    expect(chatWhen(new Date(now.getTime() - ms).toISOString(), now)).toBe(text);
  });
});
