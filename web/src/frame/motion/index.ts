// Motion shared by every screen: the springs and tweens, the reduced-motion check, press and drag
// feel, the materials and the icon motions.
export { usePress } from "./press";
export { flatLook, motionAllowed, useMotionAllowed } from "./reduced";
export { MATERIALS, Material, materialStates, type MaterialName } from "./material";
export { SPRINGS, TWEENS, springTransition, type Spring, type SpringName } from "./springs";
export { ICON_MOTIONS, iconKeyframes, playIconMotion } from "./icons";
export { restingPoint, rubberBand, sampledVelocity, useDragToDismiss } from "./drag";
