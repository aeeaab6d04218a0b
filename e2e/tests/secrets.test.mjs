import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { holdSecret, launch, makeHome } from "../lib/harness.mjs";

describe("keyring secrets", () => {
  it("stores a secret in the session's keyring, finds it again after a restart and deletes it", async () => {
    // The Canvas test stores this secret too; the two take turns.
    const release = await holdSecret("canvas_token");
    try {
      const home = makeHome();
      let app = await launch({ home });
      try {
        assert.equal(await app.invoke("secret_exists", { key: "canvas_token" }), false);
        assert.equal(await app.invoke("secret_set", { key: "canvas_token", value: "  7~end-to-end\n" }), null);
        assert.equal(await app.invoke("secret_exists", { key: "canvas_token" }), true);
      } finally {
        await app.stop({ keepHome: true });
      }
      // A new process starts with an empty cache, so only the keyring can know the secret now.
      app = await launch({ home });
      try {
        assert.equal(await app.invoke("secret_exists", { key: "canvas_token" }), true);
        assert.equal(await app.invoke("secret_delete", { key: "canvas_token" }), null);
        assert.equal(await app.invoke("secret_exists", { key: "canvas_token" }), false);
        assert.equal(await app.invoke("secret_delete", { key: "canvas_token" }), null);
        await assert.rejects(app.invoke("secret_set", { key: "canvas_token", value: " \n " }), {
          message: "Secret value must not be empty",
        });
        await assert.rejects(app.invoke("secret_exists", { key: "github_token" }), { message: "Unknown secret key" });
      } finally {
        await app.stop();
      }
    } finally {
      release();
    }
  });

  it("reports an unreachable keyring as unavailable", async () => {
    const app = await launch({ env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/tuvora-bus" } });
    try {
      await assert.rejects(app.invoke("secret_exists", { key: "anthropic_api_key" }), (e) => {
        assert.match(e.message, /^Couldn't access platform secure storage: \S/);
        return true;
      });
    } finally {
      await app.stop();
    }
  });
});
