// The call's engines bound to a screen: made once for the screen, closed when it goes.
import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { askAssistant, rulesList } from "../ai";
import { useApp } from "../frame";
import { micBusyMessage, speech } from "../speech";
import { VoiceSpeaker } from "../voice";
import { CallSpeaker, Conversation, TurnListener, type Ask, type ListenerDeps, type VoiceLike } from "./engine";

// What a call needs from the program; tests give their own.
export interface CallDeps extends ListenerDeps {
  ask: Ask;
  voice: () => VoiceLike;
}

export const programCallDeps = (): CallDeps => ({
  speech,
  gate: () => micBusyMessage("other"),
  ask: askAssistant,
  voice: () => new VoiceSpeaker(),
});

export function useWatched<S>(thing: { get: () => S; subscribe: (w: () => void) => () => void }): S {
  return useSyncExternalStore(thing.subscribe, thing.get, thing.get);
}

// The unit-outline rules that limit or forbid AI, as the page knows them when a request goes.
export function useOutlineRules() {
  const app = useApp() as { outlineRules?: readonly { unit: string; name: string; ai: string }[] };
  const outline = useRef(app.outlineRules ?? []);
  outline.current = app.outlineRules ?? [];
  return useMemo(() => () => rulesList([], outline.current), []);
}

// One voice for the screen, closed (its sound stopped and the model let go) when the screen goes.
export function useCallSpeaker(deps: CallDeps): CallSpeaker {
  const voice = useMemo(() => new CallSpeaker(deps.voice()), [deps]);
  useEffect(() => () => void voice.close().catch(() => undefined), [voice]);
  return voice;
}

// A listener for one turn at a time; leaving the screen stops its session.
export function useTurnListener(deps: CallDeps, onTurn: (text: string, startedAt: number, endedAt: number) => void, quietMs?: number): TurnListener {
  const latest = useRef(onTurn);
  latest.current = onTurn;
  const ear = useMemo(() => new TurnListener((...a) => latest.current(...a), deps, quietMs), [deps, quietMs]);
  useEffect(() => () => ear.close(), [ear]);
  return ear;
}

export function useConversation(spec: { brief: (material: string) => string; opener: string }, deps: CallDeps) {
  const voice = useCallSpeaker(deps);
  const rules = useOutlineRules();
  const conversation = useMemo(() => new Conversation(spec, { ...deps, voice, rules }), [spec, deps, voice, rules]);
  useEffect(() => () => void conversation.end(), [conversation]);
  const state = useWatched(conversation);
  const ear = useWatched(conversation.ear);
  const spoken = useWatched(voice);
  return { conversation, state, ear, spoken, voice };
}
