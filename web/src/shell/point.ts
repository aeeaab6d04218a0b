// The native commands and events of point-and-ask. Outside the desktop application every call is
// refused with one sentence and the subscriptions listen to nothing.
import { listen } from "./events";
import { invoke } from "./invoke";
import { isDesktop } from "./transport";

export const POINT_DESKTOP_ONLY = "Point and ask is in the Tuvora app";

function call<T>(name: string, args?: Record<string, unknown>): Promise<T> {
  if (!isDesktop()) return Promise.reject(new Error(POINT_DESKTOP_ONLY));
  return invoke<T>(name, args);
}

type PointRect = { x: number; y: number; w: number; h: number };

export const pointBridge = {
  status: <T>() => call<T>("point_status"),
  apply: () => call<null>("point_apply"),
  capture: <T>() => call<T>("point_capture"),
  marks: (marks: unknown[], dim: boolean) => call<null>("point_marks", { marks, dim }),
  clear: () => call<null>("point_clear"),
  face: (state: string, level: number | null = null) => call<null>("point_face", { state, level }),
  faceNear: (near: PointRect) => call<null>("point_face_near", { near }),
  end: () => call<null>("point_end"),
  card: (near: PointRect, w: number, h: number, focus: boolean) => call<null>("point_card", { near, w, h, focus }),
  screenRequest: () => call<unknown>("wemi_screen_request"),
  caption: (text: string | null, tone = "said") => call<null>("point_caption", { text, tone }),
  record: () => call<string>("point_record"),
  trace: (line: string) => call<null>("point_trace", { line }),
};

function subscribe<T>(event: string) {
  return (handler: (payload: T) => void): Promise<() => void> => {
    if (!isDesktop()) return Promise.resolve(() => {});
    return Promise.resolve(listen<T>(event, handler));
  };
}

export const pointEvents = {
  holdStart: subscribe<{ x: number; y: number; action: string }>("point://hold-start"),
  holdEnd: subscribe<null>("point://hold-end"),
  holdCancel: subscribe<null>("point://hold-cancel"),
  latch: subscribe<boolean>("point://latch"),
  hover: subscribe<string | null>("point://hover"),
  circled: subscribe<null>("point://circled"),
};
