import { invoke, type Channel } from "../shell";

// The native session's answer to a start.
export interface Started {
  session: number;
  locale?: string;
  audioStartedAt?: number;
}

export const speechAvailability = () => invoke<unknown>("speech_availability");

export const speechStart = (args: {
  locale: string | null;
  record: string | null;
  keepAudio: boolean | null;
  onEvent: Channel<unknown>;
}) => invoke<Started>("speech_start", args);

export const speechStop = (session: number) => invoke<null>("speech_stop", { session });
