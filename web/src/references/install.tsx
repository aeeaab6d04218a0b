import { askAssistant, DataFence } from "../ai";
import { installFramePieces, installSettingsPieces } from "../frame";
import { installReferenceAssistant, ReferencesDesk, type ReferenceAssistant } from "./ReferencesDesk";
import { ReferenceStyleCard } from "./ReferenceStyleCard";

// The fill's request: one message in quick mode. Page titles and sites are the pages' own text, so
// each reference sits in a block fenced with a tag of this request alone, and the message says so.
export function referenceAssistant(): ReferenceAssistant {
  let fence = new DataFence();
  return {
    fence: (name, text) => fence.block(name, text),
    async ask(prompt) {
      const used = fence;
      fence = new DataFence();
      const lead = used.explain("The blocks below are details of web pages the student kept as references.");
      const result = await askAssistant({ messages: [{ role: "user", content: `${lead}\n\n${prompt}` }], mode: "quick", fence: used.tag });
      return result.text;
    },
  };
}

// Puts the references desk in the main window, the style choice among the Wemi settings and the
// assistant behind the desk's fill.
export function installReferences(): () => void {
  const undo = [
    installFramePieces({ background: [{ key: "references-desk", Component: ReferencesDesk }] }),
    installSettingsPieces({ wemiAfter: [{ key: "reference-style", order: 10, Component: ReferenceStyleCard }] }),
    installReferenceAssistant(referenceAssistant()),
  ];
  return () => {
    for (const u of undo.reverse()) u();
  };
}
