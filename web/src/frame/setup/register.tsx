import { feature, registerFeature } from "../routes/registry";
import { SetupScreen } from "./SetupScreen";

registerFeature(feature("wizard", [{ path: "/wizard", element: <SetupScreen /> }]));
