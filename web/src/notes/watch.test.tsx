import { render, waitFor } from "@testing-library/react";
import { expect, it } from "vitest";
import { loadNoteIndex, NotesWatch } from ".";
import { notesPages } from "./testing";

const open = notesPages();

it("while the watch runs, a note written from outside is in the next load, not after 15 s", async () => {
  const p = (open());
  p.put("a.md", "first");
  expect((await loadNoteIndex()).notes.get("a.md")?.text).toBe("first");
  const view = render(<NotesWatch />);
  await waitFor(() => expect(p.fake.calls.some((c) => c.cmd === "plugin:fs|watch")).toBe(true));
  const watched = p.fake.calls.find((c) => c.cmd === "plugin:fs|watch")?.args as { paths: string[]; options: { recursive: boolean } };
  expect(watched.paths).toEqual([p.root]);
  expect(watched.options.recursive).toBe(true);
  p.changed("create", p.put("b.md", "from outside"));
  p.changed("modify", p.put("a.md", "edited outside"));
  const index = await loadNoteIndex();
  expect(index.notes.get("a.md")?.text).toBe("edited outside");
  expect(index.notes.get("b.md")?.text).toBe("from outside");
  view.unmount();
  await waitFor(() => expect(p.fake.calls.some((c) => c.cmd === "plugin:fs|unwatch")).toBe(true));
});
