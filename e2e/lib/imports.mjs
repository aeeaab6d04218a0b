// The import dialog in the real program: its text, and opening it from Brain on the sample semester.
import { clickText, showSample, waitFor } from "./harness.mjs";

export const importText = (app) => app.session.execute("return document.querySelector('.imports')?.innerText ?? ''");

// Shows the sample semester at `now` and opens Brain's "Import notes" dialog.
export async function openImport(app, now) {
  await showSample(app, "/today", { now });
  await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation gone" });
  await app.session.execute("document.querySelector('[data-tour=\"nav-brain\"]').click()");
  await waitFor(() => app.session.execute("return !!document.querySelector('.brain-page')"), { what: "Brain" });
  // A click while the page is still drawing Brain's first data can be lost: press again until the
  // dialog shows.
  await waitFor(
    async () => {
      if ((await importText(app)).includes("Or bring them from another app")) return true;
      await clickText(app, ".brain-page button", "Import notes");
      return waitFor(async () => (await importText(app)).includes("Or bring them from another app"), { what: "the import dialog", timeout: 10000 }).catch(() => false);
    },
    { what: "the import dialog", timeout: 60000 },
  );
}
