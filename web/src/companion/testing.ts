// A desktop page for the companion's tests: the fake bridge stands in for the shell, and events a
// page sends come back to every listener, as the shell delivers them to every window.
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";

export function companionPage(): { fake: FakeBridge; sent: { event: string; payload: unknown }[]; done: () => void } {
  const fake = installFakeBridge();
  const sent: { event: string; payload: unknown }[] = [];
  window.__TUVORA_IPC__ = fake;
  fake.on("plugin:event|emit", (args) => {
    const { event, payload } = args as { event: string; payload: unknown };
    sent.push({ event, payload });
    fake.emit(event, payload);
    return null;
  });
  return {
    fake,
    sent,
    done: () => {
      delete window.__TUVORA_IPC__;
      restoreBridge();
    },
  };
}
