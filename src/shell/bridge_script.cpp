#include "bridge_script.h"

namespace shell {

// Calls go to native code as one JSON text through the script-message handler and come back as
// {"ok": value}, {"err": "text"}, {"shared": id} or {"bytes": id}. The bytes of a shared answer have
// already been handed to arrive() as an ArrayBuffer by the program's web process extension, which
// reads them from shared memory; other byte answers and raw-byte calls travel over the ipc: scheme,
// so that binary data is never re-encoded. Native code delivers channel messages and events in
// batches through deliver(), in the order it sent them; a channel the page drops is reported back as
// {"drop": id}.
const char* const k_bridge_script = R"JS((() => {
  if (window.__TUVORA_IPC__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tuvora;
  const callbacks = new Map();
  const listeners = new Map();
  const arrived = new Map();
  let nextId = 1;
  const fail = (text) => { throw text; };
  const readBytes = async (id) => {
    const res = await fetch("ipc://localhost/__bytes/" + id);
    if (!res.ok) fail(await res.text());
    return await res.arrayBuffer();
  };
  const settle = async (reply) => {
    const r = JSON.parse(reply);
    if ("err" in r) fail(r.err);
    if ("shared" in r) {
      const buf = arrived.get(r.shared);
      arrived.delete(r.shared);
      if (!buf) fail("the byte answer went missing");
      return buf;
    }
    if ("bytes" in r) return await readBytes(r.bytes);
    return r.ok;
  };
  const ipc = {
    async invoke(cmd, args, meta) {
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const query = meta ? "?args=" + encodeURIComponent(JSON.stringify(meta)) : "";
        const res = await fetch("ipc://localhost/" + encodeURIComponent(cmd) + query, {
          method: "POST",
          headers: { "Content-Type": "text/plain" },
          body: args,
        });
        return await settle(await res.text());
      }
      if (!handler) fail("the desktop bridge is not available");
      return await settle(await handler.postMessage(JSON.stringify({ cmd, args: args === undefined ? {} : args })));
    },
    channel(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    dropChannel(id) {
      callbacks.delete(id);
      // Native work that streams into the channel may stop once nobody listens.
      if (handler) Promise.resolve(handler.postMessage(JSON.stringify({ drop: id }))).catch(() => {});
    },
    listen(name, fn) {
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      const entry = (p) => fn(p);
      set.add(entry);
      return () => set.delete(entry);
    },
    arrive(id, buf) {
      arrived.set(id, buf);
    },
    deliver(batch) {
      for (const m of batch) {
        try {
          if ("c" in m) {
            const fn = callbacks.get(m.c);
            if (fn) fn(m.m);
          } else {
            const set = listeners.get(m.e);
            if (set) for (const fn of [...set]) fn(m.p);
          }
        } catch (e) {
          console.error(e);
        }
      }
    },
  };
  Object.defineProperty(window, "__TUVORA_IPC__", { value: Object.freeze(ipc) });
})();)JS";

} // namespace shell
