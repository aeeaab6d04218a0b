// Puts "Talk with Wemi" on the Study hub's stage.
import { installStudyPieces, type StageProps } from "../study";
import { createElement } from "react";
import { QuizScreen } from "./QuizScreen";
import { RehearsalScreen } from "./RehearsalScreen";
import { TalkSection, type TalkCalls } from "./TalkSection";

export const TALK_CALLS: TalkCalls = { quiz: QuizScreen, present: RehearsalScreen };

function TalkStage({ unit, week }: StageProps) {
  return createElement(TalkSection, { unit, week, calls: TALK_CALLS });
}

export function installTalk(): () => void {
  return installStudyPieces({ stages: { talk: TalkStage } });
}
