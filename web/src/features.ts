// The main window's features, each installed into the frame's slots and into one another's, in the
// order they build on each other. main.tsx loads this module once the launch overlay's animation has
// got going.
//
// Each feature is taken by name through its folder's index. An index loaded with import() would be
// a chunk entry that needs everything the folder offers, so the chunks it shares with the companion
// windows would carry the whole feature, and those windows would load it all.
import { sampleDataAllowed } from "./frame";
import { installCourses, installCardsDue, installUnitPieces, CANVAS_TOOLS, ExamPlanTab, courseTurnServices } from "./courses";
import { installNotes, assistantNoteServices } from "./notes";
import { installAi, installTurnServices, projectFolderService } from "./ai";
import { installReferences } from "./references";
import { installAccount } from "./account";
import { installSpeech, AddRecordingAction, speech, VoiceConversation } from "./speech";
import { installStudy, useCardsDueCount, installRevisePieces, dueQueueFor } from "./study";
import { installVoice, VoiceSpeaker } from "./voice";
import { pointInstructions, exposePointForTests, installPoint } from "./point";
import { installBrain, installBrainPieces } from "./brain";
import { installCompanion } from "./companion";
import { installImports } from "./imports";
import { installReader } from "./reader";
import { installMemorise } from "./memorise";
import { installTalk } from "./talk";
import { installClasses } from "./classes";

export function installFeatures(): void {
  installCourses();
  installAccount();
  installNotes();
  installAi();
  installReferences();
  installSpeech();
  installStudy();
  installCardsDue(useCardsDueCount);
  // The unit page's "Cards due" figure.
  installUnitPieces({ cardsDue: async (unit) => (await dueQueueFor(unit)).queue.length });
  installRevisePieces({ PlanTab: ExamPlanTab });
  installMemorise();
  installTalk();
  installClasses();
  installVoice();
  installBrain();
  // The notes library's Recordings and Meetings shelves add recordings through the speech layer's form.
  installBrainPieces({ libraryActions: [{ key: "add-recording", order: 20, Component: AddRecordingAction }] });
  // The library's reader pane, new note and Sort my notes.
  installReader();
  installCompanion();
  installPoint();
  installImports();
  // The notes layer's services, with Wemi's projects listed by their own rules for the project tools.
  const noteServices = assistantNoteServices();
  installTurnServices({ ...noteServices, projectFolder: projectFolderService(noteServices.projectFolder) });
  installTurnServices({ canvas: CANVAS_TOOLS, pointInstructions });
  void exposePointForTests();
  void exposeSpeechForTests();
  // The course tools that show what the screens show, corrections and the student's own entries included.
  installTurnServices(courseTurnServices());
}

// In a test build with the sample semester, end-to-end tests reach the page's speech layer and a
// voice conversation over its real speaker, with a chat the test supplies.
async function exposeSpeechForTests(): Promise<void> {
  if (!(await sampleDataAllowed(window.location.search))) return;
  window.__TUVORA_TEST__ = {
    ...window.__TUVORA_TEST__,
    speech,
    conversation: (source: ConstructorParameters<typeof VoiceConversation>[0]) => new VoiceConversation(source, new VoiceSpeaker()),
  };
}
