import { useCallback, useEffect, useRef, useState } from "react";
import { useMounted } from "../useMounted";
import { readSetupLive } from "./api";
import * as rules from "./model";
import type { SetupLive, SetupSession, SetupStep } from "./model";
import { loadSetupRecord, saveSetupRecord } from "./store";

export interface LiveRead {
  live: SetupLive | null;
  failed: boolean;
}

const OFF: SetupLive = { desktop: false, canvas: false, anthropicKey: false, aiRoute: false, notesFolder: null, timetable: false };

// The student's connections, read when the setup opens and again on request. A failed read leaves
// every connection off.
export function useSetupLive() {
  const [read, setRead] = useState<LiveRead>({ live: null, failed: false });
  const alive = useMounted();
  const refresh = useCallback(async () => {
    try {
      const live = await readSetupLive();
      if (alive.current) setRead({ live, failed: false });
    } catch {
      if (alive.current) setRead({ live: { ...OFF, desktop: true }, failed: true });
    }
  }, []);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  return { ...read, liveOrOff: read.live ?? OFF, refresh };
}

export type Direction = 1 | -1;

export interface SetupModel {
  // Null while the stored record is loading.
  session: SetupSession | null;
  direction: Direction;
  resolve(step: SetupStep): Promise<void>;
  skip(step: SetupStep): Promise<void>;
  complete(): Promise<void>;
  restart(): Promise<void>;
  goTo(step: SetupStep): void;
  back(): void;
}

const index = (step: SetupStep) => rules.SETUP_STEPS.indexOf(step);

// The setup's session: loaded from the stored record, changed by the moves of the model. Resolving,
// skipping, completing and restarting are saved before the screen changes; a failed save is ignored.
export function useSetupSession(): SetupModel {
  const [session, setSession] = useState<SetupSession | null>(null);
  const [direction, setDirection] = useState<Direction>(1);
  const current = useRef<SetupSession | null>(null);
  current.current = session;

  useEffect(() => {
    let live = true;
    void loadSetupRecord().then((record) => {
      if (live) setSession(rules.hydrate(record, new Date()));
    });
    return () => {
      live = false;
    };
  }, []);

  const show = useCallback((next: SetupSession) => {
    const before = current.current;
    setDirection(before && index(next.step) < index(before.step) ? -1 : 1);
    current.current = next;
    setSession(next);
  }, []);

  const saved = useCallback(
    async (move: (s: SetupSession) => SetupSession) => {
      const before = current.current;
      if (!before) return;
      const next = move(before);
      if (next === before) return;
      await saveSetupRecord(rules.toRecord(next));
      show(next);
    },
    [show],
  );

  return {
    session,
    direction,
    resolve: (step) => saved((s) => rules.resolve(s, step)),
    skip: (step) => saved((s) => rules.skip(s, step)),
    complete: () => saved((s) => rules.complete(s, new Date())),
    restart: () => saved((s) => rules.restart(s, new Date())),
    goTo: (step) => current.current && show(rules.goTo(current.current, step)),
    back: () => current.current && show(rules.back(current.current)),
  };
}
