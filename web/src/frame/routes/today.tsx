import { EmptyState, PageHeader } from "../ui/layout";
import { feature, registerFeature } from "./registry";

// Today's screen until the dashboard arrives: every address that no screen answers lands here,
// so it must exist; it shows the dashboard's empty state.
function TodayScreen() {
  return (
    <div className="today-screen">
      <PageHeader title="Today" />
      <EmptyState title="Nothing here yet" />
    </div>
  );
}

registerFeature(feature("today", [{ path: "/today", element: <TodayScreen /> }]));
