import { motion, type HTMLMotionProps } from "motion/react";
import { forwardRef } from "react";
import { flatLook, useMotionAllowed } from "./reduced";
import { MATERIAL_ENTRY_SCALE, TWEENS, springTransition, type SpringName } from "./springs";

// Translucent surfaces and their resting blur in px.
export const MATERIALS = {
  rail: { className: "mat-rail", blur: 30 },
  bar: { className: "mat-bar", blur: 20 },
  panel: { className: "mat-panel", blur: 40 },
  drawer: { className: "mat-drawer", blur: 40 },
  sheet: { className: "mat-sheet", blur: 40 },
  popover: { className: "mat-pop", blur: 20 },
  toast: { className: "mat-toast", blur: 16 },
} as const;

export type MaterialName = keyof typeof MATERIALS;

type Frame = Record<string, string | number>;

export interface MaterialStates {
  initial: Frame;
  animate: Frame;
  exit: Frame;
}

// A material comes into view from transparent, a little smaller (only with motion) and, when motion
// is allowed and the look is not flat, unblurred; it rests at its full blur and leaves the same way.
export function materialStates(name: MaterialName, allowed: boolean, flat: boolean): MaterialStates {
  const blurVar = `--mat-${name === "popover" ? "pop" : name}-blur`;
  const from: Frame = { opacity: 0 };
  const to: Frame = { opacity: 1 };
  if (allowed) {
    from.scale = MATERIAL_ENTRY_SCALE;
    to.scale = 1;
    if (!flat) {
      from[blurVar] = "0px";
      to[blurVar] = `${MATERIALS[name].blur}px`;
    }
  }
  return { initial: from, animate: to, exit: from };
}

export interface MaterialProps extends HTMLMotionProps<"div"> {
  material: MaterialName;
  spring?: SpringName;
}

// A surface of one material that animates in and out (inside AnimatePresence for the way out).
export const Material = forwardRef<HTMLDivElement, MaterialProps>(function Material(
  { material, spring = "panel", className, ...rest },
  ref,
) {
  const allowed = useMotionAllowed();
  const states = materialStates(material, allowed, flatLook());
  return (
    <motion.div
      ref={ref}
      data-material={material}
      className={[MATERIALS[material].className, className].filter(Boolean).join(" ")}
      initial={states.initial}
      animate={states.animate}
      exit={states.exit}
      transition={allowed ? springTransition(spring) : TWEENS.reduced}
      {...rest}
    />
  );
});
