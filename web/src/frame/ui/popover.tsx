import { Info } from "lucide-react";
import { Popover as P } from "radix-ui";
import { forwardRef, useState, type ComponentPropsWithoutRef, type ReactNode } from "react";
import { Button } from "./button";
import { cx } from "./cx";
import { Tooltip } from "./tooltip";

export const Popover = P.Root;

export const PopoverTrigger = forwardRef<HTMLButtonElement, ComponentPropsWithoutRef<typeof P.Trigger>>(
  function PopoverTrigger(props, ref) {
    return <P.Trigger ref={ref} data-slot="popover-trigger" {...props} />;
  },
);

export const PopoverContent = forwardRef<HTMLDivElement, ComponentPropsWithoutRef<typeof P.Content>>(
  function PopoverContent({ side = "right", align = "start", sideOffset = 6, collisionPadding = 12, className, ...rest }, ref) {
    return (
      <P.Portal>
        <P.Content
          ref={ref}
          data-slot="popover-content"
          side={side}
          align={align}
          sideOffset={sideOffset}
          collisionPadding={collisionPadding}
          className={cx("popover-content", className)}
          {...rest}
        />
      </P.Portal>
    );
  },
);

export interface InfoPopoverProps {
  label: string;
  title?: string;
  detail: (close: () => void) => ReactNode;
}

// A small "i" that explains something in a pop-over.
export function InfoPopover({ label, title, detail }: InfoPopoverProps) {
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <Tooltip content={title ?? label}>
        <PopoverTrigger asChild>
          <Button variant="ghost" size="icon-xs" aria-label={label}>
            <Info size={14} />
          </Button>
        </PopoverTrigger>
      </Tooltip>
      <PopoverContent>{detail(() => setOpen(false))}</PopoverContent>
    </Popover>
  );
}
