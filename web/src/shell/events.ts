import { transport } from "./transport";

export type Unlisten = () => void;

// Listens for a named event from native code (or from another window through the shell).
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  return transport().listen(event, (p) => handler(p as T));
}

// Resolves with the first payload of `event`.
export function once<T = unknown>(event: string): Promise<T> {
  return new Promise((resolve) => {
    const stop = listen<T>(event, (p) => {
      stop();
      resolve(p);
    });
  });
}
