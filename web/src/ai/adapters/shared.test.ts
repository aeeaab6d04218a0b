import { describe, expect, it } from "vitest";
import { carryBlock, contentBlocks, documentText, pdfFileName, readCarry, systemText, toolResultParts } from "./shared";

describe("contentBlocks", () => {
  it.each([
    { name: "text unchanged", content: "  Hi there ", expected: [{ type: "text", text: "  Hi there " }] },
    { name: "blank text", content: " \n\t", expected: [] },
    { name: "list keeps object members", content: [{ type: "text", text: "a" }, null, ["x"], "b", 3, { type: "image" }], expected: [{ type: "text", text: "a" }, { type: "image" }] },
    { name: "neither", content: 42, expected: [] },
    { name: "missing", content: undefined, expected: [] },
  ])("$name", ({ content, expected }) => {
    expect(contentBlocks(content)).toEqual(expected);
  });
});

describe("systemText", () => {
  it.each([
    { name: "a text as it is", system: "You are Wemi.", expected: "You are Wemi." },
    { name: "two text blocks joined by a blank line", system: [{ type: "text", text: "One." }, { type: "text", text: "Two.", cache_control: { type: "ephemeral" } }], expected: "One.\n\nTwo." },
    { name: "empty and non-text members dropped", system: [{ type: "text", text: "" }, "loose", { type: "text", text: "Kept" }, { type: "text", text: 5 }, null], expected: "Kept" },
    { name: "anything else is empty", system: { text: "no" }, expected: "" },
  ])("$name", ({ system, expected }) => {
    expect(systemText(system)).toBe(expected);
  });
});

describe("documentText", () => {
  it.each([
    { name: "titled", block: { type: "document", title: "  Week 3 notes ", source: { type: "text", data: "Mitosis." } }, expected: "Document: Week 3 notes\nMitosis." },
    { name: "blank title", block: { type: "document", title: "  ", source: { type: "text", data: "Body" } }, expected: "Body" },
    { name: "no text data", block: { type: "document", title: "T", source: { data: 5 } }, expected: "Document: T\n" },
    { name: "no source", block: { type: "document" }, expected: "" },
  ])("$name", ({ block, expected }) => {
    expect(documentText(block)).toBe(expected);
  });
});

describe("toolResultParts", () => {
  const image = (media_type: unknown, data: unknown) => ({ type: "image", source: { type: "base64", media_type, data } });
  it.each([
    { name: "text content", block: { content: "3 notes found" }, expected: { text: "3 notes found", images: [] } },
    {
      name: "text and image members",
      block: { content: [{ type: "text", text: "Line 1" }, image("image/png", "iVBO"), { type: "text", text: "Line 2" }, image("image/png", 7), { type: "text" }] },
      expected: { text: "Line 1\nLine 2", images: [{ mediaType: "image/png", data: "iVBO" }] },
    },
    { name: "no content", block: {}, expected: { text: "", images: [] } },
  ])("$name", ({ block, expected }) => {
    expect(toolResultParts(block)).toEqual(expected);
  });
});

describe("pdfFileName", () => {
  it.each([
    { name: "plain title", title: "Lecture 4", expected: "Lecture 4.pdf" },
    { name: "already a pdf in any case", title: " Brief.PDF ", expected: "Brief.PDF" },
    { name: "refused characters become spaces", title: 'a/b\\c:d*e?f"g<h>i|j', expected: "a b c d e f g h i j.pdf" },
    { name: "control characters and runs of white space", title: "Week\u0001\u0002 1\t\t notes\n", expected: "Week 1 notes.pdf" },
    { name: "empty after cleaning", title: " /:* ", expected: "document.pdf" },
    { name: "not a text", title: 12, expected: "document.pdf" },
    { name: "cut to 120 characters", title: "x".repeat(130), expected: `${"x".repeat(120)}.pdf` },
    { name: "cut never splits a character", title: `${"x".repeat(119)}😀😀`, expected: `${"x".repeat(119)}😀.pdf` },
  ])("$name", ({ title, expected }) => {
    expect(pdfFileName({ type: "document", title })).toBe(expected);
  });
});

describe("carried provider state", () => {
  it("round-trips for its own provider only", () => {
    const block = carryBlock("gemini", { signature: "CiQB" });
    expect(block).toEqual({ type: "redacted_thinking", data: 'tuvora-carry:gemini:{"signature":"CiQB"}' });
    expect(readCarry(block, "gemini")).toEqual({ signature: "CiQB" });
    expect(readCarry(block, "openai")).toBeNull();
  });

  it.each([
    { name: "not our prefix", data: 'EuYBCkQYAiJA{"signature":"x"}' },
    { name: "not JSON after the prefix", data: "tuvora-carry:openai:{broken" },
    { name: "JSON that is not a state object", data: "tuvora-carry:openai:[1,2]" },
    { name: "no text", data: 17 },
    { name: "a provider whose id only starts the same", data: 'tuvora-carry:openai2:{"a":1}' },
  ])("reads no state: $name", ({ data }) => {
    expect(readCarry({ type: "redacted_thinking", data }, "openai")).toBeNull();
  });
});
