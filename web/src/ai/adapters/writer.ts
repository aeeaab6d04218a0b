// Writes Anthropic-style streaming events for a translator: it numbers the blocks, opens and closes
// them by a key of the translator's choosing, and makes sure the message starts and stops once.
import type { JsonObject } from "../json";
import type { ContentBlock, StreamEvent } from "../types";

interface OpenBlock {
  index: number;
  type: string;
}

export class AnthropicEventWriter {
  private queue: StreamEvent[] = [];
  private nextIndex = 0;
  private readonly open = new Map<string, OpenBlock>();
  started = false;
  stopped = false;
  hadToolUse = false;

  start(model: string): void {
    if (this.started) return;
    this.started = true;
    this.push("message_start", { type: "message_start", message: { model } });
  }

  // The index of the key's open block when it has the block's type; otherwise a new block in its place.
  ensure(key: string, block: ContentBlock): number {
    const current = this.open.get(key);
    if (current && current.type === block.type) return current.index;
    if (current) this.close(key);
    const index = this.nextIndex++;
    this.open.set(key, { index, type: block.type });
    this.push("content_block_start", { type: "content_block_start", index, content_block: block });
    return index;
  }

  text(key: string, s: string): void {
    if (s === "") return;
    const index = this.ensure(key, { type: "text", text: "" });
    this.delta(index, { type: "text_delta", text: s });
  }

  thinking(key: string, s: string): void {
    if (s === "") return;
    const index = this.ensure(key, { type: "thinking", thinking: "" });
    this.delta(index, { type: "thinking_delta", thinking: s });
  }

  toolStart(key: string, id: string, name: string): void {
    this.hadToolUse = true;
    this.ensure(key, { type: "tool_use", id, name, input: {} });
  }

  toolJson(key: string, s: string): void {
    const current = this.open.get(key);
    if (!current || current.type !== "tool_use" || s === "") return;
    this.delta(current.index, { type: "input_json_delta", partial_json: s });
  }

  // A block that is complete at once (carried provider state).
  whole(block: ContentBlock): void {
    const index = this.nextIndex++;
    this.push("content_block_start", { type: "content_block_start", index, content_block: block });
    this.push("content_block_stop", { type: "content_block_stop", index });
  }

  close(key: string): void {
    const current = this.open.get(key);
    if (!current) return;
    this.open.delete(key);
    this.push("content_block_stop", { type: "content_block_stop", index: current.index });
  }

  closeAll(): void {
    for (const key of [...this.open.keys()]) this.close(key);
  }

  stop(reason: string): void {
    if (this.stopped) return;
    this.stopped = true;
    this.closeAll();
    this.push("message_delta", { type: "message_delta", delta: { stop_reason: reason } });
    this.push("message_stop", { type: "message_stop" });
  }

  error(type: string, message: string, code?: string): void {
    const error: JsonObject = { type, message };
    if (code !== undefined) error.code = code;
    this.push("error", { type: "error", error });
  }

  // The end of a translator's stream: a message that started but never stopped stops here.
  finish(): StreamEvent[] {
    if (this.started && !this.stopped) this.stop(this.hadToolUse ? "tool_use" : "end_turn");
    return this.drain();
  }

  drain(): StreamEvent[] {
    const out = this.queue;
    this.queue = [];
    return out;
  }

  private delta(index: number, delta: JsonObject): void {
    this.push("content_block_delta", { type: "content_block_delta", index, delta });
  }

  private push(event: string, data: JsonObject): void {
    this.queue.push({ event, data });
  }
}
