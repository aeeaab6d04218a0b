import { feature, registerFeature } from "../routes/registry";
import { SettingsPage } from "./SettingsPage";

registerFeature(feature("settings", [{ path: "/settings/:section", element: <SettingsPage /> }]));
