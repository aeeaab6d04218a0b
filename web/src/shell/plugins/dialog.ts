// Native open and save dialogs. A picked file or folder becomes reachable through the file plug-in,
// also after a restart.
import { invoke } from "../invoke";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export function open(options: OpenOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenOptions): Promise<string | null>;
export function open(options: OpenOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

export const save = (options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}) =>
  invoke<string | null>("plugin:dialog|save", { options });
