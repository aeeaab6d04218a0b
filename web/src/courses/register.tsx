import { useState } from "react";
import { Navigate, useParams } from "react-router";
import { Button, feature, PageHeader, registerFeature, routes, unregisterFeature, useApp, type GlanceTile } from "../frame";
import { WeightsDialog } from "./AssessmentDialogs";
import { CalendarPage } from "./CalendarPage";
import { DeadlinesPage } from "./DeadlinesPage";
import { PlannerPage } from "./PlannerPage";
import { FinishedUnitsCard, MarksCard, WhatIfCard } from "./MarksCards";
import { useAverages } from "./state";
import { gradeNameOfMark } from "./universities";
import { WhereYouStand } from "./WhereYouStand";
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

// The units list shows its mark cards; the list of units itself belongs to the units screen.
function UnitsPage() {
  return (
    <div className="courses-page">
      <PageHeader title="Units" />
      <div className="courses-cards">
        <MarksCard />
        <WhatIfCard />
        <FinishedUnitsCard />
      </div>
    </div>
  );
}

function UnitPage() {
  const { code = "" } = useParams();
  const { units } = useApp();
  const [weights, setWeights] = useState(false);
  const unit = units.find((u) => u.code === code.toUpperCase());
  if (!unit) return <Navigate replace to={routes.units()} />;
  return (
    <div className="courses-page">
      <PageHeader
        title={unit.name}
        crumb={unit.label || unit.code}
        actions={
          <Button variant="outline" size="sm" onClick={() => setWeights(true)}>
            Set weights
          </Button>
        }
      />
      <WeightsDialog unit={unit.code} open={weights} onClose={() => setWeights(false)} />
      <div className="courses-cards">
        <WhereYouStand unit={unit.code} />
      </div>
    </div>
  );
}

export function registerCourseScreens(): () => void {
  registerFeature(feature("marks", [], { useGlance: useMarksGlance }));
  registerFeature(
    feature("units", [
      { path: "/units", element: <UnitsPage /> },
      { path: "/units/:code", element: <UnitPage /> },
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
