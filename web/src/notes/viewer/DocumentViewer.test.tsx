import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { TooltipProvider } from "../../frame";
import { notesPages } from "../testing";
import { DocumentViewer } from "./DocumentViewer";
import { ChatAttachmentSection } from "./sections";
import { forgetOpenedDocuments } from "./open";

function Viewer({ path, page = 1, onPage = () => {} }: { path: string; page?: number; onPage?: (n: number) => void }) {
  return (
    <TooltipProvider>
      <DocumentViewer source={{ name: "given", path }} page={page} onPage={onPage} />
    </TooltipProvider>
  );
}

describe("the document viewer", () => {
  const open = notesPages();
  beforeEach(() => forgetOpenedDocuments());

  it("shows 2,000 of a CSV's 2,500 rows with the cut-short note", async () => {
    const page = open();
    page.put("U/rows.csv", ["week,topic", ...Array.from({ length: 2499 }, (_, i) => `${i},t${i}`)].join("\n"));
    render(<Viewer path="U/rows.csv" />);
    // Two thousand rows take the test page a while to lay out.
    expect(await screen.findByText("2000 rows, cut short at the display limit", {}, { timeout: 20_000 })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Workbook" })).toBeTruthy();
    expect(document.querySelectorAll(".doc-sheet tr")).toHaveLength(2000);
    expect(screen.getByRole("columnheader", { name: "topic" })).toBeTruthy();
  }, 30_000);

  it("renders Markdown without following wikilinks or raw HTML", async () => {
    const page = open();
    page.put("U/n.md", "# Week 1\n<!-- private -->\n<b>raw</b> and [[Other note]]");
    render(<Viewer path="U/n.md" />);
    expect(await screen.findByRole("heading", { name: "Week 1" })).toBeTruthy();
    expect(document.body.textContent).not.toContain("private");
    expect(document.body.textContent).toContain("<b>raw</b>");
    expect(screen.queryByRole("link")).toBeNull();
  });

  it("says why nothing shows and offers to open or show the file", async () => {
    const page = open();
    page.put("U/deck.pptx", "not really a deck");
    page.fake.on("quicklook_preview", () => {
      throw "Quick Look could not preview that file";
    });
    page.fake.on("office_to_pdf", () => {
      throw "LibreOffice could not convert it.";
    });
    const asked: unknown[] = [];
    page.fake.on("vault_reveal", (a) => {
      asked.push(a);
      if ((a as { action: string }).action === "open") throw "";
      return null;
    });
    render(<Viewer path="U/deck.pptx" />);
    expect(await screen.findByText("Quick Look could not preview that file. LibreOffice could not convert it.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show in Files" }));
    fireEvent.click(screen.getByRole("button", { name: "Open in default app" }));
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "That did not open.");
    expect(asked).toEqual([
      { rel: "U/deck.pptx", action: "reveal" },
      { rel: "U/deck.pptx", action: "open" },
    ]);
  });

  it("corrects a page beyond the count", async () => {
    const page = open();
    page.put("U/a.md", "text");
    const asked: number[] = [];
    render(<Viewer path="U/a.md" page={7} onPage={(n) => asked.push(n)} />);
    await waitFor(() => expect(asked).toEqual([1]));
    expect(screen.getByRole("region", { name: "a.md" })).toBeTruthy();
  });

  it("says when a chat's file is gone", async () => {
    open();
    render(
      <TooltipProvider>
        <ChatAttachmentSection attachment={{ key: "k", name: "brief.pdf" }} loadBytes={async () => null} onClose={() => {}} />
      </TooltipProvider>,
    );
    expect(screen.getByText("Opening brief.pdf…")).toBeTruthy();
    expect(await screen.findByText("This file was only held for the chat it came in, and it is gone now.")).toBeTruthy();
    expect(within(document.body).getByRole("button", { name: "Close the document" })).toBeTruthy();
  });
});
