import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppDataProvider, sampleAppData, useApp } from "../frame";
import { installFakeBridge, restoreBridge } from "../shell";
import { AddRecordingAction } from "./AddRecordingAction";
import { AddRecordingForm } from "./AddRecordingForm";
import type { AddRecordingEnvironment } from "./addRecordingSave";
import { FileTranscribeError, type PickedFile, type TranscribeOptions, type Transcription } from "./fileClient";

const NOW = new Date(2026, 2, 10, 14, 30, 0);

function Toast() {
  return <p data-testid="toast">{useApp().toastMessage ?? ""}</p>;
}

function setup(picked: PickedFile | null, transcribe: (o: TranscribeOptions) => Promise<Transcription>) {
  const files = new Map<string, string>();
  const cancel = vi.fn(async () => {});
  const env: AddRecordingEnvironment = {
    now: () => NOW,
    exists: async (p) => files.has(p),
    write: async (p, t) => void files.set(p, t),
    audioDays: async () => "30",
    deleteAudio: async () => {},
    events: () => null,
    teachingWeek: () => 2,
    incognito: () => false,
    rules: { dayEvents: () => [], kindFromTitle: (t) => (/lecture/i.test(t) ? "lecture" : /tutorial/i.test(t) ? "tutorial" : null) },
    speech: { pick: async () => picked, transcribe, cancel },
  };
  const onDone = vi.fn();
  const onCancel = vi.fn();
  const data = { ...sampleAppData(NOW), units: [...sampleAppData(NOW).units, { code: "ABCD1234", name: "Test unit", courseId: 9, score: null }] };
  const view = render(
    <AppDataProvider data={data}>
      <AddRecordingForm onDone={onDone} onCancel={onCancel} environment={env} />
      <Toast />
    </AppDataProvider>,
  );
  return { files, cancel, onDone, onCancel, view };
}

const FILE: PickedFile = { token: "file-1-0", name: "ABCD1234_week_3_lecture.m4a", durationS: 3000 };

beforeEach(() => {
  window.__TUVORA_IPC__ = installFakeBridge();
});
afterEach(() => {
  restoreBridge();
  delete window.__TUVORA_IPC__;
});

describe("the Add a recording form", () => {
  it("guesses unit, kind, week and title from the chosen file's name", async () => {
    setup(FILE, () => new Promise(() => {}));
    fireEvent.click(screen.getByRole("button", { name: "Choose a file" }));
    expect(await screen.findByText("ABCD1234_week_3_lecture.m4a")).toBeTruthy();
    expect(screen.getByText("50 min")).toBeTruthy();
    expect((screen.getByLabelText("Unit") as HTMLSelectElement).value).toBe("ABCD1234");
    expect(screen.getByRole("button", { name: "Lecture" }).getAttribute("aria-pressed")).toBe("true");
    expect((screen.getByLabelText("Week") as HTMLInputElement).value).toBe("3");
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("ABCD1234 week 3 lecture");
  });

  it.each([
    {
      name: "a partial transcription names the first part",
      run: (o: TranscribeOptions) => {
        o.onLines?.([{ at: 1, text: "first part" }]);
        return Promise.reject(new FileTranscribeError("unknown"));
      },
      toast: "Added the first part to ABCD1234, Week 03. The rest could not be read",
      alert: null,
    },
    {
      name: "a whole transcription",
      run: (o: TranscribeOptions) => {
        o.onProgress?.(30, 60);
        return Promise.resolve({ durationS: 60, locale: "en-US", lines: [{ at: 1, text: "all of it" }], audio: true, skipped: 0 });
      },
      toast: "Added to ABCD1234, Week 03",
      alert: null,
    },
    { name: "a cancel shows nothing", run: () => Promise.reject(new FileTranscribeError("cancelled")), toast: "", alert: null },
    {
      name: "an unreadable file shows its message",
      run: () => Promise.reject(new FileTranscribeError("unreadable")),
      toast: "",
      alert: "Tuvora couldn't read sound from that file. Try an .m4a, .mp3 or .wav, or a video that has sound in it.",
    },
  ])("$name", async ({ run, toast, alert }) => {
    const { onDone } = setup(FILE, run);
    fireEvent.click(screen.getByRole("button", { name: "Choose a file" }));
    await screen.findByText("ABCD1234_week_3_lecture.m4a");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Add recording" }));
    });
    await waitFor(() => expect(screen.getByRole("button", { name: "Add recording" })).toBeTruthy());
    expect(screen.getByTestId("toast").textContent).toBe(toast);
    expect(onDone).toHaveBeenCalledTimes(toast ? 1 : 0);
    expect(screen.queryByRole("alert")?.textContent ?? null).toBe(alert);
  });

  it("shows progress while transcribing and stops on request", async () => {
    let send: ((o: TranscribeOptions) => void) | null = null;
    const { cancel } = setup(FILE, (o) => {
      send = (x) => x.onProgress?.(65, 3000);
      send(o);
      return new Promise(() => {});
    });
    fireEvent.click(screen.getByRole("button", { name: "Choose a file" }));
    await screen.findByText("ABCD1234_week_3_lecture.m4a");
    fireEvent.click(screen.getByRole("button", { name: "Add recording" }));
    expect(await screen.findByText(/Transcribing, 1:05 of 50:00\./)).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Transcribing" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(cancel).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: "nothing", text: "   \n ", hint: "Times are kept when it has them. Nothing is sent anywhere." },
    { name: "a caption header alone", text: "WEBVTT\n\n", hint: "There is no speech in that yet." },
    { name: "timed lines", text: "[00:01] Hello\n[00:04] Again", hint: "2 lines, with its times." },
    { name: "prose", text: "Just one sentence.", hint: "1 line. It has no times, so Wemi spaces the lines out and marks them as estimates." },
  ])("reads a paste of $name as it is typed", ({ text, hint }) => {
    setup(null, () => new Promise(() => {}));
    fireEvent.click(screen.getByRole("button", { name: "Paste a transcript" }));
    fireEvent.change(screen.getByLabelText("Transcript"), { target: { value: text } });
    expect(screen.getByText(hint)).toBeTruthy();
  });

  it("saves a pasted transcript with estimated times and Escape cancels", async () => {
    const { files, onCancel } = setup(null, () => new Promise(() => {}));
    fireEvent.click(screen.getByRole("button", { name: "Paste a transcript" }));
    fireEvent.change(screen.getByLabelText("Transcript"), { target: { value: "We met about the project. It went well." } });
    fireEvent.click(screen.getByRole("button", { name: "Meeting" }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Add recording" }));
    });
    await waitFor(() => expect(screen.getByTestId("toast").textContent).toBe("Added to Meetings. It had no times, so they are estimates"));
    expect([...files.keys()]).toEqual(["Meetings/2026-03-10 1430.md"]);
    fireEvent.keyDown(screen.getByLabelText("Transcript"), { key: "Escape" });
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});

describe("Add a recording on the notes library's shelves", () => {
  const shelf = (name: "recordings" | "meetings" | "all") => ({ kind: "shelf" as const, name });
  const show = (props: Partial<Parameters<typeof AddRecordingAction>[0]>) =>
    render(
      <AppDataProvider data={sampleAppData(NOW)}>
        <AddRecordingAction shelf={shelf("recordings")} incognito={false} reload={() => {}} {...props} />
      </AppDataProvider>,
    );

  it.each([
    ["the Recordings shelf", shelf("recordings"), true],
    ["the Meetings shelf", shelf("meetings"), true],
    ["All notes", shelf("all"), false],
    ["a unit shelf", { kind: "unit" as const, unit: "COMP1511" }, false],
  ])("is offered on %s: %s", (_, where, offered) => {
    show({ shelf: where });
    expect(screen.queryByRole("button", { name: "Add a recording" }) !== null).toBe(offered);
  });

  it("opens the form as a meeting on the Meetings shelf", () => {
    show({ shelf: shelf("meetings") });
    fireEvent.click(screen.getByRole("button", { name: "Add a recording" }));
    expect(screen.getByRole("form", { name: "Add a recording" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Paste a transcript" }));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "We met about the group project." } });
    const kind = screen.getByRole("group", { name: "Kind" });
    expect(within(kind).getByRole("button", { name: "Meeting" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("is disabled while incognito", () => {
    show({ incognito: true });
    const button = screen.getByRole("button", { name: "Add a recording" });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(button.title).toBe("Incognito is on, so notes can't be changed.");
  });
});
