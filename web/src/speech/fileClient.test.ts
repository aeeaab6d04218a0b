import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { cancel, cleanLines, durationText, FILE_ERROR_CODES, FileTranscribeError, pick, titleFromName, transcribe, type FileErrorCode } from ".";

const desktop = (): FakeBridge => {
  const fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  return fake;
};

afterEach(() => {
  delete window.__TUVORA_IPC__;
  restoreBridge();
});

describe("the file transcription client", () => {
  it("answers not_supported outside the desktop program and cancels nothing", async () => {
    await expect(pick()).rejects.toMatchObject({ name: "FileTranscribeError", code: "not_supported" });
    await expect(transcribe({ token: "t" })).rejects.toMatchObject({ code: "not_supported" });
    await expect(cancel()).resolves.toBeUndefined();
  });

  it.each([
    ...FILE_ERROR_CODES.map((code) => ({ thrown: code as unknown, code })),
    { thrown: "disk on fire", code: "unknown" as FileErrorCode },
    { thrown: new Error("bad_token"), code: "bad_token" as FileErrorCode },
  ])("a failure $thrown becomes $code", async ({ thrown, code }) => {
    desktop().on("speech_file_pick", () => {
      throw thrown;
    });
    const error = await pick().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(FileTranscribeError);
    expect(error).toMatchObject({ name: "FileTranscribeError", code, message: new FileTranscribeError(code).message });
  });

  it("words its messages for this platform", () => {
    expect(new FileTranscribeError("on_device_unavailable").message).toBe(
      "This computer cannot transcribe English on its own, and Tuvora never sends audio anywhere. Installing the English speech model (the pocketsphinx-en-us package) may add it.",
    );
    expect(new FileTranscribeError("cancelled").message).toBe("Stopped.");
  });

  it("hands over the picked file, or null when nothing was chosen", async () => {
    const fake = desktop();
    const file = { token: "file-1-0", name: "week 3.m4a", durationS: 12.5, modifiedMs: 99 };
    fake.on("speech_file_pick", () => file);
    await expect(pick()).resolves.toEqual(file);
    fake.on("speech_file_pick", () => null);
    await expect(pick()).resolves.toBeNull();
  });

  it("collects cleaned lines and progress from the channel and ignores blank or odd messages", async () => {
    const fake = desktop();
    const args: Record<string, unknown>[] = [];
    fake.on("speech_file_transcribe", (a, ctx) => {
      args.push(a as Record<string, unknown>);
      const channel = (a as { onEvent: unknown }).onEvent;
      ctx.send(channel, { kind: "progress", doneS: 0, totalS: 60 });
      ctx.send(channel, { kind: "lines", lines: [{ at: -0.2, text: "  Good   morning " }, { at: 1, text: "   " }] });
      ctx.send(channel, { kind: "lines", lines: [{ at: 3, text: " " }, { at: Number.NaN, text: "lost" }] });
      ctx.send(channel, { kind: "progress", doneS: "30", totalS: 60 });
      ctx.send(channel, { kind: "other" });
      ctx.send(channel, { kind: "lines", lines: [{ at: 31.5, text: "Next stretch" }] });
      ctx.send(channel, { kind: "progress", doneS: 60, totalS: 60 });
      return { durationS: 60, locale: "en-US", lines: 99, audio: true };
    });
    const batches: unknown[] = [];
    const progress: [number, number][] = [];
    const result = await transcribe({
      token: "file-1-0",
      locale: "en-AU",
      onLines: (lines) => batches.push(lines),
      onProgress: (done, total) => progress.push([done, total]),
    });
    expect(args[0]).toMatchObject({ token: "file-1-0", locale: "en-AU", record: null });
    expect(batches).toEqual([[{ at: 0, text: "Good morning" }], [{ at: 31.5, text: "Next stretch" }]]);
    expect(progress).toEqual([
      [0, 60],
      [60, 60],
    ]);
    expect(result).toEqual({
      durationS: 60,
      locale: "en-US",
      lines: [
        { at: 0, text: "Good morning" },
        { at: 31.5, text: "Next stretch" },
      ],
      audio: true,
      skipped: 0,
    });
  });

  it("asks the native side to stop and ignores its failure", async () => {
    const fake = desktop().on("speech_file_cancel", () => {
      throw "gone";
    });
    await expect(cancel()).resolves.toBeUndefined();
    expect(fake.calls.map((c) => c.cmd)).toEqual(["speech_file_cancel"]);
  });
});

describe("file details", () => {
  it.each([
    { lines: [{ at: 2, text: "a\t b\n" }], expected: [{ at: 2, text: "a b" }] },
    { lines: [{ at: -5, text: "x" }], expected: [{ at: 0, text: "x" }] },
    { lines: [{ at: Infinity, text: "x" }, { at: 1, text: 7 }, null, "text", { text: "no time" }], expected: [] },
  ])("cleanLines %#", ({ lines, expected }) => {
    expect(cleanLines(lines)).toEqual(expected);
  });

  it.each([
    [0, "0 s"],
    [-3, "0 s"],
    [59.4, "59 s"],
    [59.5, "1 min"],
    [3000, "50 min"],
    [3599, "59 min"],
    [3600, "1 h 00 min"],
    [3900, "1 h 05 min"],
    [Number.NaN, "0 s"],
  ])("durationText(%s) is %j", (seconds, expected) => {
    expect(durationText(seconds)).toBe(expected);
  });

  it.each([
    ["ABCD1234_week_3_lecture.m4a", "ABCD1234 week 3 lecture"],
    ["Team  meeting.MP3", "Team meeting"],
    ["notes.wav1", "notes"],
    ["talk.longext", "talk.longext"],
    ["__", ""],
  ])("titleFromName(%j) is %j", (name, expected) => {
    expect(titleFromName(name)).toBe(expected);
  });
});
