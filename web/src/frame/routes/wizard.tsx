import { SetupScreen } from "../setup";
import { feature, registerFeature } from "./registry";

registerFeature(feature("wizard", [{ path: "/wizard", element: <SetupScreen /> }]));
