// Renders nothing: when the bare units list opens while a class of one of the student's units is on,
// the address becomes that class's session, which is asked to start its recording (once per class).
import { useEffect } from "react";
import { useLocation, useNavigate } from "react-router";
import { courseServices, routes, useApp } from "../frame";
import { autostartTarget, classInProgress } from "./rules";

export function ClassAutoStart() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const { timetable, units } = useApp();
  useEffect(() => {
    if (pathname !== routes.units()) return;
    const services = courseServices();
    const now = new Date();
    const on = classInProgress(timetable?.events ?? [], now, {
      units: units.map((u) => u.code),
      isUnitCode: (c) => services.isUnitCode(c),
      teachingWeekOf: (d) => services.teachingWeekOf(d),
    });
    const target = autostartTarget(on);
    if (target) navigate(routes.unitWeeks(target.unit, target.week, target.stream), { replace: true, state: target.state });
  }, [pathname, timetable, units, navigate]);
  return null;
}
