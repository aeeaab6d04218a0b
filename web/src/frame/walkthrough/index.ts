// Captioned how-to animations: a flow's mock scene played from its keyframe script.
export { Walkthrough, type WalkthroughProps } from "./Walkthrough";
export { mountWalkthrough, mountDeclaredWalkthroughs, type WalkthroughHandle, type WalkthroughOptions } from "./player";
export { FLOW_IDS, type FlowId } from "./model";
