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
      const [{ installCourses }, { QuickNotePage }] = await Promise.all([import("./courses/install"), import("./notes/QuickNotePage")]);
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
      const [{ installCourses }, { AddRecordingPage }] = await Promise.all([import("./courses/install"), import("./speech/AddRecordingPage")]);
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
  const [{ AppScreens }, { installFeatures }] = await Promise.all([import("./frame/App"), import("./features")]);
  installFeatures();
  return AppScreens;
}

void start();
