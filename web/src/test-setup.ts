import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";

// Each test starts on a page that has already ended the guided tour, which would otherwise start by
// itself over any frame rendered on Today inside the desktop shell. Tour tests remove the record.
beforeEach(() => {
  if (typeof window !== "undefined") {
    window.localStorage.setItem("tuvora-tour", JSON.stringify({ version: 2, how: "skipped", at: "2026-01-01T00:00:00.000Z" }));
  }
});

// Each test ends with an empty document and empty local storage (the frame restores its tabs from
// there).
afterEach(() => {
  cleanup();
  if (typeof window !== "undefined") window.localStorage.clear();
});

// jsdom has no PointerEvent; a MouseEvent with a pointer id is enough for press and drag handling.
if (typeof window !== "undefined" && !("PointerEvent" in window)) {
  class PointerEventShim extends MouseEvent {
    readonly pointerId: number;
    readonly pointerType: string;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
      this.pointerType = init.pointerType ?? "mouse";
    }
  }
  Object.defineProperty(window, "PointerEvent", { value: PointerEventShim, configurable: true });
}
