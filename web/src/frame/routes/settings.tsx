import { SettingsPage } from "../settingsScreen";
import { feature, registerFeature } from "./registry";

registerFeature(feature("settings", [{ path: "/settings/:section", element: <SettingsPage /> }]));
