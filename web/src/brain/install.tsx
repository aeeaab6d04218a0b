import { feature, registerFeature, unregisterFeature } from "../frame";
import { BrainScreen } from "./BrainScreen";
import { exposeForTests } from "./testHook";

// Registers the Brain page; answers a function that takes it away again.
export function installBrain(): () => void {
  void exposeForTests();
  registerFeature(feature("brain", [{ path: "/brain", element: <BrainScreen /> }]));
  return () => unregisterFeature("brain");
}
