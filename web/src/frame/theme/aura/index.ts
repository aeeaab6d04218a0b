// The aura behind the page: its WebGL renderer, its animation loop and the edge profiles it draws.
export { AuraLoop, browserHost } from "./loop";
export { CONTEXT_ATTRIBUTES, createAuraRenderer } from "./gl";
export { canvasSide, drainProfile, edgeProfile, topProfile } from "./profiles";
export { Aura, type AuraMode, type AuraProps } from "./Aura";
