// Puts the AI layer in place of the frame's stand-ins: the live AI status reader, the No-AI flag for
// the frame's slots, the rule badge on Today, the AI's connection card, settings page and line in the
// connection indicator, the setup's AI step and the access card under the tutorial; the workspace's
// Mark tab with the Canvas rubric settings it reads, and the check of what a request sends.
import type { ReactNode } from "react";
import { FrameSlotsProvider, feature, registerFeature, unregisterFeature, installAiServices, installFramePieces, installHostedAccessCard, installSettingsPieces, installTodayPieces } from "../frame";
import { AccessPrompt } from "./access";
import { AiUseBadge } from "./PolicyCards";
import { WorkspaceAiUse } from "./AiUseCards";
import { assessmentAiRule, useNoAi } from "./policy";
import { keyRejected, subscribeAiKeyState } from "./providers";
import { onTrialUsage, readAiRoute } from "./route";
import { AiConnectionCard, aiConnectionSources, AiSettingsPage } from "./settingsPage";
import { AiSetupWizard } from "./setup";
import { readDesktopStatus } from "./status";
import { AssistantMemorySection, AssistantPanel, AssistantProvider, CompanionLend, IncognitoDefault, StarterChips, WemiPage } from "./assistant";
import { AiTestProbe, exposeAiTestHook } from "./testHook";
import { artifactTurnServices } from "./artifacts";
import { installTurnServices } from "./turn";
import { installUnitPieces, installWorkspacePieces } from "../courses";
import { ConfirmSendHost } from "./confirmSend";
import { canvasRubricSettings, installCanvasRubricReader, MarkTab } from "./marking";
import { askWorkspaceQuestion } from "./workspaceQuestions";

function NoAiSlot({ children }: { children: ReactNode }) {
  const noAi = useNoAi();
  return <FrameSlotsProvider value={{ noAi }}>{children}</FrameSlotsProvider>;
}

// The assistant's store, once, around the main window's routes.
function AssistantSlot({ children }: { children: ReactNode }) {
  return (
    <AssistantProvider>
      <CompanionLend>{children}</CompanionLend>
    </AssistantProvider>
  );
}

// After the university, Canvas, the timetable, the calendar feed and the notes folder.
const AI_CARD_ORDER = 60;

export function installAi(): () => void {
  void exposeAiTestHook();
  installHostedAccessCard(AccessPrompt);
  registerFeature(feature("wemi", [{ path: "/wemi", element: <WemiPage /> }]));
  const undo = [
    () => unregisterFeature("wemi"),
    installAiServices({
      readStatus: async () => {
        const s = await readDesktopStatus();
        return { aiRoute: s.aiRoute, models: s.models, vault: s.vault && { name: s.vault.name, notes: s.vault.notes } };
      },
      readRoute: (fresh) => readAiRoute({ fresh }),
      keyRejected,
      subscribe: subscribeAiKeyState,
      onTrialUsage,
    }),
    installFramePieces({
      slotProviders: [
        { key: "no-ai", Component: NoAiSlot },
        { key: "assistant", Component: AssistantSlot },
      ],
      AssistantPanel,
      background: [
        { key: "ai-test-probe", Component: AiTestProbe },
        { key: "incognito-default", Component: IncognitoDefault },
        { key: "confirm-send", Component: ConfirmSendHost },
      ],
      connectionSources: [{ key: "ai", sources: aiConnectionSources }],
      AiRouteChooser: AiSetupWizard,
    }),
    installSettingsPieces({ connectionCards: [{ key: "ai", order: AI_CARD_ORDER, Component: AiConnectionCard }], AiSection: AiSettingsPage, MemorySection: AssistantMemorySection }),
    installTodayPieces({ AiUseBadge, StarterChips }),
    installTurnServices(artifactTurnServices()),
    // Marking and the AI-use section of the assessment workspace, with the assignment's Canvas rubric settings.
    installWorkspacePieces({ MarkTab, AiUseSection: WorkspaceAiUse, askWemi: (q) => askWorkspaceQuestion(q) }),
    installCanvasRubricReader(canvasRubricSettings),
    // The unit page's AI-use badges and the outline's count of rules.
    installUnitPieces({ AiBadge: AiUseBadge, aiRule: (a) => assessmentAiRule(a) }),
    () => installHostedAccessCard(null),
  ];
  return () => {
    for (const u of undo.reverse()) u();
  };
}
