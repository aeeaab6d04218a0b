import { Check, ChevronDown } from "lucide-react";
import { Select as S } from "radix-ui";
import { forwardRef, type ComponentPropsWithoutRef, type ReactNode } from "react";
import { cx } from "./cx";

export const Select = S.Root;
export const SelectGroup = S.Group;

export const SelectValue = forwardRef<HTMLSpanElement, ComponentPropsWithoutRef<typeof S.Value>>(function SelectValue(
  props,
  ref,
) {
  return <S.Value ref={ref} data-slot="select-value" {...props} />;
});

export interface SelectTriggerProps extends ComponentPropsWithoutRef<typeof S.Trigger> {
  size?: "default" | "sm";
}

export const SelectTrigger = forwardRef<HTMLButtonElement, SelectTriggerProps>(function SelectTrigger(
  { size = "default", className, children, ...rest },
  ref,
) {
  return (
    <S.Trigger ref={ref} data-slot="select-trigger" data-size={size} className={cx("input select-trigger", className)} {...rest}>
      {children}
      <S.Icon asChild>
        <ChevronDown size={16} className="select-chevron" aria-hidden="true" />
      </S.Icon>
    </S.Trigger>
  );
});

// The list opens below its trigger, at least as wide, and scrolls within the space it has.
export const SelectContent = forwardRef<HTMLDivElement, ComponentPropsWithoutRef<typeof S.Content>>(function SelectContent(
  { className, children, ...rest },
  ref,
) {
  return (
    <S.Portal>
      <S.Content
        ref={ref}
        data-slot="select-content"
        position="popper"
        side="bottom"
        align="start"
        sideOffset={4}
        className={cx("select-content", className)}
        {...rest}
      >
        <S.Viewport className="select-viewport">{children}</S.Viewport>
      </S.Content>
    </S.Portal>
  );
});

export const SelectItem = forwardRef<HTMLDivElement, ComponentPropsWithoutRef<typeof S.Item>>(function SelectItem(
  { className, children, ...rest },
  ref,
) {
  return (
    <S.Item ref={ref} data-slot="select-item" className={cx("select-item", className)} {...rest}>
      <S.ItemText>{children}</S.ItemText>
      <S.ItemIndicator className="select-check">
        <Check size={14} aria-hidden="true" />
      </S.ItemIndicator>
    </S.Item>
  );
});

export function SelectLabel({ children }: { children: ReactNode }) {
  return (
    <S.Label data-slot="select-label" className="select-label type-group">
      {children}
    </S.Label>
  );
}
