import { feature, registerFeature, routes, unregisterFeature, type GlanceTile } from "../frame";
import { CalendarPage } from "./CalendarPage";
import { DeadlinesPage } from "./DeadlinesPage";
import { PlannerPage } from "./PlannerPage";
import { UnitPage, UnitsList } from "./UnitsScreen";
import { useAverages } from "./state";
import { gradeNameOfMark } from "./universities";
import { WorkspacePage } from "./WorkspacePage";

// The marks summary on Today's glance row: the degree WAM once there are finished units, else the
// semester's average.
function useMarksGlance(): GlanceTile[] {
  const { profile, averages: a, degree } = useAverages();
  const value = degree ?? a.semester;
  if (!value) return [];
  const sub = degree && a.semester ? `${a.semester.value.toFixed(1)} this semester` : gradeNameOfMark(value.value, profile.scheme);
  return [{ order: 4, label: degree ? "Degree WAM" : "Average mark", value: value.value.toFixed(1), sub, to: routes.units() }];
}

export function registerCourseScreens(): () => void {
  registerFeature(feature("marks", [], { useGlance: useMarksGlance }));
  registerFeature(
    feature("units", [
      { path: "/units", element: <UnitsList /> },
      { path: "/units/:code", element: <UnitPage /> },
      { path: "/units/:code/assessments", element: <UnitPage tab="assessments" /> },
      { path: "/units/:code/notes", element: <UnitPage tab="notes" /> },
      { path: "/units/:code/weeks", element: <UnitPage tab="weeks" /> },
      { path: "/units/:code/weeks/:week", element: <UnitPage tab="weeks" /> },
      { path: "/units/:code/files", element: <UnitPage tab="files" /> },
      { path: "/units/:code/file", element: <UnitPage tab="file" /> },
      { path: "/units/:code/assessments/:id", element: <WorkspacePage /> },
    ]),
  );
  registerFeature(feature("calendar", [{ path: "/calendar", element: <CalendarPage /> }]));
  registerFeature(feature("deadlines", [{ path: "/deadlines", element: <DeadlinesPage /> }]));
  registerFeature(feature("planner", [{ path: "/planner", element: <PlannerPage /> }]));
  return () => {
    unregisterFeature("planner");
    unregisterFeature("deadlines");
    unregisterFeature("calendar");
    unregisterFeature("marks");
    unregisterFeature("units");
  };
}
