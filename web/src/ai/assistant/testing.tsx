// The assistant's test helpers: a turn engine the test answers by hand, and the frame around the store.
import { act } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { AppDataProvider, AssistantOpenProvider, FrameSlotsProvider, sampleAppData, type AppData, type FrameSlots } from "../../frame";
import type { TurnEvent, TurnRequest, TurnResult } from "../turn";
import type { TurnEngine } from "./state";

export interface Call {
  request: TurnRequest;
  emit: (e: TurnEvent) => void;
  resolve: (r: Partial<TurnResult>) => void;
  reject: (e: unknown) => void;
  signal: AbortSignal;
}

// A file as the page's drop gives it, whose bytes can be read (the test page's own files cannot).
export function droppedFile(name: string, type: string, content: string): File {
  const bytes = new TextEncoder().encode(content);
  const f = new File([bytes], name, { type });
  Object.defineProperty(f, "arrayBuffer", { value: async () => bytes.buffer });
  return f;
}

// A turn engine the test drives: each call waits until the test answers it.
export function scripted() {
  const calls: Call[] = [];
  const engine: TurnEngine = (request, onEvent, signal) =>
    new Promise<TurnResult>((resolve, reject) => {
      signal.addEventListener("abort", () => reject(new DOMException("stopped", "AbortError")));
      calls.push({
        request,
        emit: (e) => act(() => onEvent(e)),
        resolve: (r) => resolve({ text: "", trace: [], model: "m", mode: "quick", route: "own_key", provider: "anthropic", citations: [], ...r }),
        reject,
        signal,
      });
    });
  return { engine, calls };
}

export const liveData = (ai = true) => {
  const d = sampleAppData(new Date(2026, 2, 9, 10, 0));
  return { ...d, live: { ...d.live, ai } };
};

export function FrameHarness({ data, slots = {}, at = "/today", children }: { data: AppData; slots?: FrameSlots; at?: string; children: ReactNode }) {
  return (
    <AppDataProvider data={data}>
      <FrameSlotsProvider value={slots}>
        <MemoryRouter initialEntries={[at]}>
          <AssistantOpenProvider>{children}</AssistantOpenProvider>
        </MemoryRouter>
      </FrameSlotsProvider>
    </AppDataProvider>
  );
}

