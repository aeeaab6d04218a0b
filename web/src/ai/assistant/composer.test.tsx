import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { notesPages } from "../../notes/testing";
import { installTurnServices } from "../turn";
import { ChatView, composerNotice } from "./ChatView";
import { Composer, incoming, pictureRefusal, sendText, PICTURE_ONLY_QUESTION, PICTURE_SIZE_REFUSAL, PICTURE_TYPE_REFUSAL } from "./composer";
import { AssistantProvider, useAssistant, type AssistantValue } from "./state";
import { droppedFile, FrameHarness, liveData, scripted } from "./testing";

const open = notesPages();
let undo: () => void = () => {};
beforeEach(() => {
  // Text files read back as their own text.
  undo = installTurnServices({ extractText: async ({ bytes }) => ({ text: new TextDecoder().decode(bytes) }) });
});
afterEach(() => {
  undo();
  localStorage.clear();
});

let state: AssistantValue;
function Probe() {
  state = useAssistant();
  return null;
}

function mount(body: React.ReactNode) {
  const { engine, calls } = scripted();
  render(
    <FrameHarness data={liveData(true)}>
      <AssistantProvider engine={engine}>
        <Probe />
        {body}
      </AssistantProvider>
    </FrameHarness>,
  );
  return calls;
}

const file = (name: string, type: string, size = 10) => droppedFile(name, type, name.padEnd(size, "."));
const png = (name: string) => file(name, "image/png");
const box = () => screen.getByRole("textbox", { name: "Message Wemi" });
const paste = (text: string, files: File[] = []) => fireEvent.paste(box(), { clipboardData: { files, getData: (t: string) => (t === "text/plain" ? text : "") } });

describe("what a paste or a drop hands over", () => {
  const f = (type: string) => ({ type, name: type });
  it.each([
    ["files with a handler go to it, all of them", [f("application/pdf"), f("image/png")], "", { files: true, longPaste: true }, "files"],
    ["a picture paste without a handler is a picture", [f("text/plain"), f("image/png")], "", { files: false, longPaste: true }, "picture"],
    ["a non-picture paste without a handler falls through to its text", [f("application/pdf")], "hi", { files: false, longPaste: true }, "default"],
    ["a drop without a handler takes one file to check", [f("application/pdf")], null, { files: false, longPaste: false }, "picture"],
    ["2001 characters become an attachment", [], "x".repeat(2001), { files: true, longPaste: true }, "long"],
    ["2000 characters stay in the box", [], "x".repeat(2000), { files: true, longPaste: true }, "default"],
    ["a long paste without its handler stays in the box", [], "x".repeat(2001), { files: true, longPaste: false }, "default"],
  ] as const)("%s", (_, files, text, has, take) => {
    expect(incoming([...files], text, has).take).toBe(take);
  });

  it("takes the first picture of several, not the first file", () => {
    expect(incoming([f("application/pdf"), f("image/gif"), f("image/png")], null, { files: false, longPaste: false })).toEqual({ take: "picture", file: f("image/gif") });
  });
});

describe("pictures the composer keeps itself", () => {
  it.each([
    [{ type: "image/png", size: 5_242_879 }, null],
    [{ type: "image/png", size: 5_242_880 }, PICTURE_SIZE_REFUSAL],
    [{ type: "image/jpeg", size: 1 }, null],
    [{ type: "image/webp", size: 1 }, null],
    [{ type: "image/gif", size: 1 }, null],
    [{ type: "image/svg+xml", size: 1 }, PICTURE_TYPE_REFUSAL],
    [{ type: "application/pdf", size: 1 }, PICTURE_TYPE_REFUSAL],
    [{ type: "", size: 1 }, PICTURE_TYPE_REFUSAL],
  ])("%o → %s", (f, refusal) => {
    expect(pictureRefusal(f)).toBe(refusal);
  });

  it.each([
    ["  why? ", 0, 0, "why?"],
    ["", 1, 0, PICTURE_ONLY_QUESTION],
    ["", 1, 2, ""],
    ["  ", 0, 0, null],
  ])("sending %j with %i pictures and %i files asks %j", (text, pictures, files, question) => {
    expect(sendText(text, pictures, files)).toBe(question);
  });
});

describe("the composer's notice", () => {
  const unitName = (c: string) => (c === "ECON1001" ? "Microeconomics" : c);
  it.each([
    [{ blocked: "AI is turned off for this unit.", scope: { kind: "unit", unit: "ECON1001" } }, "AI is turned off for this unit. Remove Microeconomics above to ask about something else.", "warn"],
    [{ blocked: "No.", scope: { kind: "project", unit: "", dir: "P", assessmentId: null, label: "P", wemi: "p1" } }, "No. Leave the project above to ask about something else.", "warn"],
    [{ attachError: "A chat can hold 20 attachments. Start a new chat to attach more." }, "A chat can hold 20 attachments. Start a new chat to attach more.", "warn"],
    [{ pdfPages: 101 }, "101 PDF pages go with every question in this chat, which costs more and answers slower.", "quiet"],
    [{ pdfPages: 100 }, null, null],
  ])("%o", (given, text, tone) => {
    const got = composerNotice({ blocked: null, scope: { kind: "none" }, unitName, attachError: null, pdfPages: 0, ...(given as object) } as Parameters<typeof composerNotice>[0]);
    expect(got?.text ?? null).toBe(text);
    expect(got?.tone ?? null).toBe(tone);
  });
});

describe("the panel's composer", { timeout: 30_000 }, () => {
  it("puts a paste of 2000 characters in the box and makes one of 2001 a Pasted text chip", async () => {
    open();
    mount(<ChatView open />);
    paste("x".repeat(2000));
    expect(state.pendingAttachments).toHaveLength(0);
    paste("y".repeat(2001));
    const chip = await screen.findByTestId("wemi-chip");
    expect(chip.textContent).toContain("Pasted text");
    expect(chip.textContent).toContain("Text · about 501 tokens");
    expect(state.pendingAttachments[0]!.text).toBe("y".repeat(2001));
  });

  it("makes every dropped file a chip, and names a refused one under the box", async () => {
    open();
    mount(<ChatView open />);
    const view = box().closest(".wemi-view")!;
    fireEvent.dragEnter(view, { dataTransfer: { types: ["Files"], files: [] } });
    expect(screen.getByText("Drop to attach")).toBeTruthy();
    fireEvent.drop(view, { dataTransfer: { types: ["Files"], files: [file("notes.md", "text/markdown"), file("song.mp3", "audio/mpeg"), file("todo.txt", "text/plain")] } });
    expect(screen.queryByText("Drop to attach")).toBeNull();
    await waitFor(() => expect(screen.getAllByTestId("wemi-chip")).toHaveLength(2));
    expect(within(screen.getByRole("group", { name: "Attached files" })).getAllByRole("button", { name: /^Remove / }).map((b) => b.getAttribute("aria-label"))).toEqual([
      "Remove notes.md",
      "Remove todo.txt",
    ]);
    expect(screen.getByRole("status").textContent).toBe("song.mp3 is not a file Tuvora can attach. PDF, Word, PowerPoint, Excel, CSV, Markdown, text and images can.");
  });

  it("sends files alone as What's in this?, and takes them out of the box", async () => {
    open();
    const calls = mount(<ChatView open />);
    fireEvent.drop(box(), { dataTransfer: { types: ["Files"], files: [file("plan.txt", "text/plain")] } });
    await screen.findByTestId("wemi-chip");
    fireEvent.keyDown(box(), { key: "Enter" });
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(state.chat[0]).toMatchObject({ role: "user", text: "What's in this?", attachments: [{ name: "plan.txt" }] });
    expect(state.pendingAttachments).toHaveLength(0);
  });

  it("does not send on Enter while an input method is composing", async () => {
    open();
    const calls = mount(<ChatView open />);
    fireEvent.change(box(), { target: { value: "日本" } });
    fireEvent.keyDown(box(), { key: "Enter", isComposing: true });
    fireEvent.keyDown(box(), { key: "Enter", keyCode: 229 });
    fireEvent.keyDown(box(), { key: "Enter", shiftKey: true });
    await act(async () => {});
    expect(calls).toHaveLength(0);
    fireEvent.keyDown(box(), { key: "Enter" });
    await waitFor(() => expect(calls).toHaveLength(1));
  });
});

describe("a composer without an attachment handler", { timeout: 30_000 }, () => {
  const thumbs = () => screen.queryAllByRole("button", { name: /^Preview / });

  it("keeps only the first of five dropped pictures, and refuses what is not one", async () => {
    open();
    mount(<Composer placeholder="Ask" />);
    const drop = (files: File[]) => fireEvent.drop(box(), { dataTransfer: { types: ["Files"], files } });
    drop([1, 2, 3, 4, 5].map((n) => png(`p${n}.png`)));
    await waitFor(() => expect(thumbs()).toHaveLength(1), { timeout: 5000 });
    expect(thumbs()[0]!.getAttribute("aria-label")).toBe("Preview p1.png");
    drop([file("big.png", "image/png", 5_242_880)]);
    expect(screen.getByRole("alert").textContent).toBe(PICTURE_SIZE_REFUSAL);
    drop([file("a.bmp", "image/bmp")]);
    expect(screen.getByRole("alert").textContent).toBe(PICTURE_TYPE_REFUSAL);
    expect(thumbs()).toHaveLength(1);
    expect(state.pendingAttachments).toHaveLength(0);
  });

  it("keeps the last four pasted pictures and sends a picture alone with its own question", async () => {
    open();
    const calls = mount(<Composer placeholder="Ask" />);
    for (const n of [1, 2, 3, 4, 5]) {
      paste("", [png(`p${n}.png`)]);
      await waitFor(() => expect(thumbs().at(-1)?.getAttribute("aria-label")).toBe(`Preview p${n}.png`), { timeout: 5000 });
    }
    expect(thumbs().map((t) => t.getAttribute("aria-label"))).toEqual(["Preview p2.png", "Preview p3.png", "Preview p4.png", "Preview p5.png"]);
    fireEvent.click(thumbs()[0]!);
    expect(screen.getByRole("dialog", { name: "Image preview" }).querySelector("img")!.getAttribute("alt")).toBe("Attached image preview");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(state.chat[0]).toMatchObject({ role: "user", text: PICTURE_ONLY_QUESTION });
    expect((state.chat[0] as { images: string[] }).images).toHaveLength(4);
    expect(thumbs()).toHaveLength(0);
  });
});
