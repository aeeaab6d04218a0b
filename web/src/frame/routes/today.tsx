import { TodayScreen } from "../today";
import { feature, registerFeature } from "./registry";

// Today: the first page of the main window, and where every address that no screen answers lands.
registerFeature(feature("today", [{ path: "/today", element: <TodayScreen /> }]));
