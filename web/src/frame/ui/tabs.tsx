import { Tabs as T } from "radix-ui";
import { forwardRef, type ComponentPropsWithoutRef } from "react";
import { cx } from "./cx";

export const Tabs = forwardRef<HTMLDivElement, ComponentPropsWithoutRef<typeof T.Root>>(function Tabs({ className, ...rest }, ref) {
  return <T.Root ref={ref} data-slot="tabs" className={cx("tabs", className)} {...rest} />;
});

export interface TabsListProps extends ComponentPropsWithoutRef<typeof T.List> {
  variant?: "line" | "pills";
}

export const TabsList = forwardRef<HTMLDivElement, TabsListProps>(function TabsList({ variant = "line", className, ...rest }, ref) {
  return <T.List ref={ref} data-slot="tabs-list" data-variant={variant} className={cx("tabs-list", className)} {...rest} />;
});

export const TabsTrigger = forwardRef<HTMLButtonElement, ComponentPropsWithoutRef<typeof T.Trigger>>(function TabsTrigger(
  { className, ...rest },
  ref,
) {
  return <T.Trigger ref={ref} data-slot="tabs-trigger" className={cx("tabs-trigger type-control", className)} {...rest} />;
});

export const TabsContent = forwardRef<HTMLDivElement, ComponentPropsWithoutRef<typeof T.Content>>(function TabsContent(
  { className, ...rest },
  ref,
) {
  return <T.Content ref={ref} data-slot="tabs-content" className={cx("tabs-content", className)} {...rest} />;
});
