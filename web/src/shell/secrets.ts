// The keyring as the page sees it: a secret can be stored, deleted and tested for, never read back.
// Answers and failures are the native commands' own, unchanged.
import { invoke } from "./invoke";

export type SecretKey = "anthropic_api_key" | "openai_api_key" | "gemini_api_key" | "xai_api_key" | "canvas_token";

export function secretExists(key: SecretKey): Promise<boolean> {
  return invoke<boolean>("secret_exists", { key });
}

export function secretSet(key: SecretKey, value: string): Promise<null> {
  return invoke<null>("secret_set", { key, value });
}

export function secretDelete(key: SecretKey): Promise<null> {
  return invoke<null>("secret_delete", { key });
}
