import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppDataProvider, emptyAppData } from "../frame";
import { notesPages } from "../notes/testing";
import { chosenLine, folderShown, homeShort, NotesFolderCard, notesFoundLine } from "./NotesFolderCard";

const open = notesPages();
// Renders on a busy machine can be slow; a harness limit, not a speed check.
const WAIT = { timeout: 10_000 };
afterEach(cleanup);

describe("the notes folder card's words", () => {
  it.each([
    ["/home/sam/Documents/Tuvora", "/home/sam", "~/Documents/Tuvora"],
    ["/home/sam", "/home/sam/", "~"],
    ["/home/samuel/Notes", "/home/sam", "/home/samuel/Notes"],
    ["/srv/notes/", null, "/srv/notes"],
  ])("%s with home %s reads %s", (path, home, shown) => {
    expect(homeShort(path, home)).toBe(shown);
  });

  it.each([
    ["/home/sam/Documents/Tuvora", "Tuvora in Documents"],
    ["/home/sam/Documents/Tuvora/", "Tuvora in Documents"],
    ["/notes", "notes"],
  ])("%s is shown as %s", (path, shown) => {
    expect(folderShown(path)).toBe(shown);
  });

  it.each([
    [1, 0, "Tuvora in Documents. 1 note."],
    [12, 1, "Tuvora in Documents. 12 notes, 1 folder created."],
    [0, 3, "Tuvora in Documents. 0 notes, 3 folders created."],
  ])("%i notes with %i folders made", (notes, made, line) => {
    expect(chosenLine("/home/sam/Documents/Tuvora", notes, made)).toBe(line);
  });

  it("what it found names the folders to index only when some are set", () => {
    const status = { path: "/home/sam/Documents/Tuvora", exists: true, home: "/home/sam", notes: 1, include: "" };
    expect(notesFoundLine(status)).toMatch(/ · ~\/Documents\/Tuvora · 1 note$/);
    expect(notesFoundLine({ ...status, include: " University/** , ,_Brain" })).toMatch(/ · 1 note · reading University\/\*\*, _Brain$/);
    expect(notesFoundLine({ ...status, exists: false })).toBeUndefined();
  });
});

function show() {
  render(
    <AppDataProvider data={emptyAppData(new Date(), true)}>
      <NotesFolderCard />
    </AppDataProvider>,
  );
}
const card = () => document.querySelector('[data-card="notes-folder"] .connection-row')!;
// The card has read the folder once its action is enabled.
const ready = (state: string) =>
  waitFor(() => {
    expect(card().getAttribute("data-state")).toBe(state);
    expect((card().querySelector(".connection-row-actions button") as HTMLButtonElement).disabled).toBe(false);
  }, WAIT);
const press = (name: string) => act(async () => fireEvent.click(screen.getByRole("button", { name })));

const pick = async (item: string) => {
  fireEvent.keyDown(screen.getByRole("button", { name: "More for Notes folder" }), { key: "Enter" });
  await act(async () => fireEvent.click(await screen.findByRole("menuitem", { name: item }, WAIT)));
};
const typeInclude = async (value: string) => {
  const field = await screen.findByLabelText("Folders to index", {}, WAIT);
  fireEvent.change(field, { target: { value } });
  await act(async () => fireEvent.submit(field.closest("form")!));
};

describe("the notes folder card", { timeout: 30_000 }, () => {
  it("shows the folder in force with its notes, and the folders to index reset the index", async () => {
    const p = open();
    p.put("University/COMP/Week 1.md", "# One");
    p.put("University/Essay.md", "# Two");
    p.put("Recipes/Soup.md", "# Soup");
    show();
    await waitFor(() => expect(card().textContent).toContain("~/Documents/Tuvora · 3 notes"), WAIT);
    expect(card().getAttribute("data-state")).toBe("connected");
    expect(screen.getByRole("button", { name: "Change" })).toBeTruthy();

    await pick("Folders to index");
    expect((screen.getByLabelText("Folders to index") as HTMLInputElement).placeholder).toBe("Every folder");
    await typeInclude(" University ");
    await screen.findByText("Reading University. 2 notes.", {}, WAIT);
    expect(p.settings.get("vaultInclude")).toBe("University");
    await waitFor(() => expect(card().textContent).toContain("2 notes · reading University"), WAIT);

    // A note added meanwhile is counted once the setting changes again: the index is read afresh.
    p.put("University/Late.md", "# Late");
    await pick("Folders to index");
    expect((screen.getByLabelText("Folders to index") as HTMLInputElement).value).toBe("University");
    await typeInclude("University, Missing");
    expect(await screen.findByText("Some of those folders aren't in your notes folder.", {}, WAIT)).toBeTruthy();
    expect(screen.getByText(/"Missing" is not a folder in your notes folder, so it was skipped\./)).toBeTruthy();
    expect(card().getAttribute("data-state")).toBe("attention");

    fireEvent.change(screen.getByLabelText("Folders to index"), { target: { value: "" } });
    await act(async () => fireEvent.submit(screen.getByLabelText("Folders to index").closest("form")!));
    await screen.findByText("Reading every folder. 4 notes.", {}, WAIT);
    expect(p.settings.has("vaultInclude")).toBe(false);
    expect(card().getAttribute("data-state")).toBe("connected");
  });

  it("a chosen folder gets Tuvora's folders and the answer counts them", async () => {
    const p = open({ makeRoot: false });
    const chosen = nodePath.join(p.dir, "Documents", "Uni notes");
    nodeFs.mkdirSync(chosen, { recursive: true });
    nodeFs.writeFileSync(nodePath.join(chosen, "Old.md"), "# Old");
    p.fake.on("plugin:dialog|open", () => chosen);
    show();
    await ready("off");
    await press("Choose folder");
    expect(screen.getByText(/^Where your notes live\. Put the folder where a sync app you use keeps its files/)).toBeTruthy();
    expect(screen.getByText("On this computer: Documents/Tuvora, or any folder you choose.")).toBeTruthy();
    expect(screen.queryByText(/iCloud|OneDrive/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    await press("Choose folder");
    
    await screen.findByText("Uni notes in Documents. 2 notes, 3 folders created.", {}, WAIT);
    expect(p.settings.get("vaultPath")).toBe(chosen);
    for (const dir of ["_tuvora", "Chats", "Memory"]) expect(nodeFs.statSync(nodePath.join(chosen, dir)).isDirectory()).toBe(true);
    expect(nodeFs.readFileSync(nodePath.join(chosen, "Old.md"), "utf8")).toBe("# Old");
    await waitFor(() => expect(card().textContent).toContain("~/Documents/Uni notes · 2 notes"), WAIT);
    expect(card().getAttribute("data-state")).toBe("connected");
  });

  it.each([
    { name: "no folder yet", makeRoot: false, title: "No folder chosen." },
    { name: "a folder already set", makeRoot: true, title: null },
  ])("a cancelled choice with $name", async ({ makeRoot, title }) => {
    const p = open({ makeRoot, dialogAnswer: null });
    show();
    await ready(makeRoot ? "connected" : "off");
    await press(makeRoot ? "Change" : "Choose folder");
    await press("Choose folder");
    expect(p.settings.get("vaultPath")).toBe(p.root);
    if (title) {
      expect(await screen.findByText(title)).toBeTruthy();
      expect(screen.getByText("Choose one, or use the default in Documents.")).toBeTruthy();
    } else {
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.getByRole("button", { name: "Cancel" })).toBeTruthy();
    }
  });

  it("a folder Tuvora can't write in is refused and the one before stays", async () => {
    const p = open();
    // Outside the folders the file scope lets the program write to.
    p.fake.on("plugin:dialog|open", () => "/proc/tuvora-not-here");
    show();
    await ready("connected");
    await press("Change");
    await press("Choose folder");
    expect(await screen.findByText("Tuvora can't write there.", {}, WAIT)).toBeTruthy();
    expect(screen.getByText("Choose a folder inside your home folder, for example Documents.")).toBeTruthy();
    expect(p.settings.get("vaultPath")).toBe(p.root);
  });

  it("Use Documents/Tuvora clears the stored folder and makes the default one", async () => {
    const p = open({ makeRoot: false, settings: { vaultPath: "/elsewhere/Notes" } });
    show();
    await ready("off");
    await pick("Use Documents/Tuvora");
    await screen.findByText("Tuvora in Documents. 1 note, 4 folders created.", {}, WAIT);
    expect(p.settings.has("vaultPath")).toBe(false);
    expect(p.has("Tuvora Inbox.md")).toBe(true);
    await waitFor(() => expect(card().getAttribute("data-state")).toBe("connected"), WAIT);
  });

  it("a setting that can't be saved says so and changes nothing", async () => {
    const p = open();
    show();
    await ready("connected");
    p.fake.on("plugin:store|set", () => {
      throw "No space left on device";
    });
    await pick("Folders to index");
    await typeInclude("University");
    expect(await screen.findByText("Tuvora couldn't save that.", {}, WAIT)).toBeTruthy();
    expect(screen.getByText("Quit and reopen Tuvora, then try again.")).toBeTruthy();
    expect(p.settings.has("vaultInclude")).toBe(false);
  });
});
