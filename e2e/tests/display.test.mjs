// The private display and the XTest input driver (e2e/lib/display.mjs): the program runs on a display
// of this file's own, with a compositor, and keys, clicks and drags sent through X reach the page as a
// person's would.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { launch, waitFor } from "../lib/harness.mjs";
import { privateDisplay } from "../lib/display.mjs";

describe("private display and X input", () => {
  let display;
  let app;
  let input;
  // Page coordinates plus this are screen coordinates.
  let offset;

  before(async () => {
    display = await privateDisplay({ compositor: true });
    app = await launch({ display });
    input = await display.input();
    // A text field and a drag surface, with every pointer event written down.
    await app.session.execute(`
      const box = document.createElement("div");
      box.innerHTML = '<input id="x-field" style="position:fixed;left:40px;top:40px;width:200px;height:30px;z-index:99999">' +
        '<div id="x-pad" style="position:fixed;left:300px;top:40px;width:300px;height:200px;z-index:99999;background:#888"></div>';
      document.body.append(box);
      window.__pointer = [];
      for (const type of ["pointermove", "pointerdown", "pointerup"]) {
        document.getElementById("x-pad").addEventListener(type, (e) => window.__pointer.push([e.type, e.clientX, e.clientY, e.buttons]));
        document.addEventListener(type, (e) => (window.__last = [e.type, e.screenX - e.clientX, e.screenY - e.clientY]), true);
      }
    `);
    // Where the page sits on the screen, from the pointer's place on both.
    await input.move(710, 505);
    const seen = await waitFor(
      () => app.session.execute("return window.__last && window.__last[0] === 'pointermove' && window.__last"),
      { what: "the pointer over the page" },
    );
    offset = [seen[1], seen[2]];
  });

  after(async () => {
    await input?.close();
    await app?.stop();
    await display?.close();
  });

  it("runs the program on the file's own display, with a compositor", async () => {
    const environ = readFileSync(`/proc/${app.pid()}/environ`, "utf8").split("\0");
    assert.ok(environ.includes(`DISPLAY=${display.name}`), `the program's display is not ${display.name}`);
    assert.notEqual(display.name, process.env.DISPLAY);
    assert.equal(display.compositor.exitCode, null, "xcompmgr is running");
  });

  it("clicks into a field and types keys and shortcuts", async () => {
    await input.move(40 + 100 + offset[0], 40 + 15 + offset[1]);
    await input.click();
    await waitFor(() => app.session.execute("return document.activeElement?.id === 'x-field'"), { what: "the field's focus" });
    await input.type("Hi there");
    await waitFor(() => app.session.execute("return document.getElementById('x-field').value === 'Hi there'"), {
      what: "the typed text",
    });
    await input.key("ctrl+a");
    await input.type("Mitosis!");
    await waitFor(() => app.session.execute("return document.getElementById('x-field').value === 'Mitosis!'"), {
      what: "the text typed over the selection",
    });
  });

  it("drags with the button held from one point to another", async () => {
    await app.session.execute("window.__pointer = []");
    const from = [320, 60];
    const to = [560, 200];
    await input.drag([from[0] + offset[0], from[1] + offset[1]], [to[0] + offset[0], to[1] + offset[1]]);
    const events = await waitFor(
      () => app.session.execute("return window.__pointer.some((e) => e[0] === 'pointerup') && window.__pointer"),
      { what: "the drag's end" },
    );
    const down = events.find((e) => e[0] === "pointerdown");
    const up = events.find((e) => e[0] === "pointerup");
    assert.deepEqual(down.slice(1, 3), from);
    assert.deepEqual(up.slice(1, 3), to);
    // The toolkit merges motion that queues up, so the steps between may arrive as fewer moves.
    const moves = events.filter((e) => e[0] === "pointermove" && e[3] === 1);
    assert.ok(moves.length >= 1, `the pointer moved with the button held: ${JSON.stringify(events)}`);
  });
});
