import { StrictMode, type ReactElement } from "react";
import { createRoot } from "react-dom/client";
import { shiftTestClock } from "./frame/data/testBuild";
import { galleryAllowed } from "./frame/gallery/gate";
import { installScrollThumbs } from "./frame/scrollThumbs";
import { pickSurface } from "./frame/surface";
import "./frame/styles/index.css";

// The page's entry. Companion windows load only their own small chunk; the main window loads its
// shell (theme, atmosphere, launch overlay) and, alongside, the application's chunks. A chunk that
// fails to load leaves the window empty once the overlay's failsafe has ended it: nothing retries.
installScrollThumbs(document);

const surface = pickSurface(window.location.search);

function renderInto(element: ReactElement) {
  const root = document.getElementById("root");
  if (root) createRoot(root).render(<StrictMode>{element}</StrictMode>);
}

async function start() {
  if (surface) {
    const { mount } = await import("./frame/mount");
    await mount(surface);
    return;
  }
  if (await galleryAllowed(window.location.search)) {
    const page = new URLSearchParams(window.location.search).get("page");
    if (page === "calendar") {
      const { CalendarBench } = await import("./courses/calendarBench");
      renderInto(<CalendarBench />);
      return;
    }
    if (page === "workspace") {
      const { WorkspaceBench } = await import("./courses/workspaceBench");
      renderInto(<WorkspaceBench />);
      return;
    }
    if (page === "artifacts") {
      const { ArtifactsBench } = await import("./ai/artifacts/artifactsBench");
      renderInto(<ArtifactsBench />);
      return;
    }
    if (page === "chat-stream") {
      const { ChatStreamBench } = await import("./ai/assistant/chatStreamBench");
      renderInto(<ChatStreamBench />);
      return;
    }
    if (page === "document") {
      const { DocumentPage } = await import("./notes/viewer/DocumentPage");
      renderInto(<DocumentPage />);
      return;
    }
    if (page === "quick-note") {
      const [{ installCourses }, { QuickNotePage }] = await Promise.all([import("./courses"), import("./notes/QuickNotePage")]);
      installCourses();
      renderInto(<QuickNotePage />);
      return;
    }
    if (page === "recap") {
      const { RecapPage } = await import("./voice/RecapPage");
      renderInto(<RecapPage />);
      return;
    }
    if (page === "add-recording") {
      const [{ installCourses }, { AddRecordingPage }] = await Promise.all([import("./courses"), import("./speech/AddRecordingPage")]);
      installCourses();
      renderInto(<AddRecordingPage />);
      return;
    }
    if (page === "theme") {
      const { ThemePreview } = await import("./frame/theme/preview/ThemePreview");
      renderInto(<ThemePreview />);
      return;
    }
    const { Gallery } = await import("./frame/gallery/Gallery");
    renderInto(<Gallery />);
    return;
  }
  await shiftTestClock(window.location.search);
  // The shell and its launch overlay mount as soon as their small chunk is in; the features load
  // once the overlay's animation has got going, and the overlay waits for the screens.
  const { StartingApp } = await import("./frame/AppShell");
  renderInto(<StartingApp load={loadScreens} />);
}

async function loadScreens() {
  const [
    { AppScreens },
    { installCourses, installCardsDue, installUnitPieces, CANVAS_TOOLS, ExamPlanTab, courseTurnServices },
    { installNotes, assistantNoteServices },
    { installAi, installTurnServices, projectFolderService },
    { installReferences },
    { installAccount },
    { installSpeech, AddRecordingAction },
    { installStudy, useCardsDueCount, installRevisePieces, dueQueueFor },
    { installVoice },
    { pointInstructions, exposePointForTests, installPoint },
    { installBrain, installBrainPieces },
    { installCompanion },
    { installImports },
    { installReader },
    { installMemorise },
    { installTalk },
    { installClasses },
  ] = await Promise.all([
    import("./frame/App"),
    import("./courses"),
    import("./notes"),
    import("./ai"),
    import("./references"),
    import("./account"),
    import("./speech"),
    import("./study"),
    import("./voice"),
    import("./point"),
    import("./brain"),
    import("./companion"),
    import("./imports"),
    import("./reader"),
    import("./memorise"),
    import("./talk"),
    import("./classes"),
  ]);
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
  // The course tools that show what the screens show, corrections and the student's own entries included.
  installTurnServices(courseTurnServices());
  return AppScreens;
}

void start();
