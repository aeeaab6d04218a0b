// The Canvas proxy and file download through the real program: the page stores a token in the run's
// keyring, reads the course list through canvas_request and saves a file into the notes folder
// through canvas_download, against a loopback stand-in for the default Canvas site and its file host.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, readdirSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch, makeHome } from "../lib/harness.mjs";
import { CANVAS_HOST, FILE_HOST, canvasStandIn } from "../lib/canvas.mjs";

const TOKEN = "7~e2e-canvas-token";
const COURSES = [
  { id: 101, name: "Cell Biology", course_code: "BIOL1001" },
  { id: 102, name: "Statistics", course_code: "STAT1021" },
];

describe("canvas proxy and download", () => {
  const pdf = Buffer.concat([Buffer.from("%PDF-1.7\n"), randomBytes(300 * 1024)]);
  let canvas;
  let app;
  let release;
  let notes;

  before(async () => {
    release = await holdSecret("canvas_token");
    canvas = await canvasStandIn({
      token: TOKEN,
      courses: COURSES,
      files: { 5501: { name: "Week 1: Cells.pdf", type: "application/pdf", bytes: pdf } },
    });
    const home = makeHome();
    // The default notes folder, which the setup would have made.
    notes = join(home.home, "Documents", "Tuvora");
    mkdirSync(notes, { recursive: true });
    app = await launch({ home, env: canvas.env });
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await app?.stop();
    await canvas?.close();
    release?.();
  });

  it("asks for a token before it reaches Canvas", async () => {
    await app.invoke("secret_delete", { key: "canvas_token" });
    await assert.rejects(app.invoke("canvas_request", { method: "GET", path: "/api/v1/courses", query: [] }), {
      message: "Add your Canvas token in Settings",
    });
    assert.equal(canvas.seen.length, 0);
  });

  it("reads the course list with the stored token", async () => {
    assert.equal(await app.invoke("secret_set", { key: "canvas_token", value: ` ${TOKEN}\n` }), null);
    const answer = await app.invoke("canvas_request", {
      method: "GET",
      path: "/api/v1/courses",
      query: [["include[]", "term"], ["per_page", "100"]],
    });
    assert.deepEqual(answer, { status: 200, body: COURSES, link: null });
    const asked = canvas.seen.at(-1);
    assert.equal(asked.host, CANVAS_HOST);
    assert.equal(asked.url, "/api/v1/courses?include%5B%5D=term&per_page=100");
    assert.equal(asked.headers.authorization, `Bearer ${TOKEN}`);
    assert.equal(asked.headers.accept, "application/json");

    await assert.rejects(app.invoke("canvas_request", { method: "GET", path: "/api/v1/%2e%2e/login", query: [] }), {
      message: "Invalid Canvas API path",
    });
  });

  it("saves a file into the notes folder through the redirect to the file host, which never sees the token", async () => {
    const dest = join(notes, "BIOL1001", "Lectures");
    const saved = await app.invoke("canvas_download", { fileId: 5501, destDir: dest });
    const path = join(realpathSync(dest), "Week 1: Cells.pdf");
    assert.deepEqual(saved, { path, bytes: pdf.length, content_type: "application/pdf" });
    assert.ok(readFileSync(path).equals(pdf));
    assert.deepEqual(readdirSync(dest), ["Week 1: Cells.pdf"]);

    const hops = canvas.seen.filter((r) => !r.url.startsWith("/api/v1/"));
    assert.deepEqual(hops.map((r) => `${r.host}${r.url.split("?")[0]}`), [
      `${CANVAS_HOST}/files/5501/download`,
      `${FILE_HOST}/files/5501/blob`,
    ]);
    for (const hop of hops) assert.equal(hop.headers.authorization, undefined, `${hop.host} saw a token`);

    const outside = join(app.home.home, "Desktop");
    await assert.rejects(app.invoke("canvas_download", { fileId: 5501, destDir: outside }), {
      message: "Download destination must be inside your notes folder or the app data folder",
    });
    assert.equal(existsSync(outside), false);
  });
});
