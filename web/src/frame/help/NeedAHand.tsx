import { LifeBuoy } from "lucide-react";
import { useEffect, useState } from "react";
import { useFrameSlots } from "../data";
import { SUPPORT_EMAIL } from "../update";
import { Button } from "../ui";
import { signedInEmail, type HelpContext } from "./api";
import { HelpDialog } from "./HelpDialog";

type Account = { signedIn: false } | { signedIn: true; email: string | null };

// The account as the frame's slot gives it, else as the native status reads. Until it is known the
// student counts as not signed in.
function useAccount(): Account {
  const slot = useFrameSlots().account;
  const [read, setRead] = useState<Account>({ signedIn: false });
  useEffect(() => {
    if (slot !== undefined) return;
    let live = true;
    void signedInEmail().then((email) => live && setRead(email ? { signedIn: true, email } : { signedIn: false }));
    return () => {
      live = false;
    };
  }, [slot]);
  if (slot !== undefined) return slot?.kind === "account" ? { signedIn: true, email: slot.email } : { signedIn: false };
  return read;
}

export interface NeedAHandProps {
  context: HelpContext;
  variant?: "link" | "button";
}

// A way to reach the Tuvora team: the message dialog for a signed-in account, else an e-mail link.
export function NeedAHand({ context, variant = "link" }: NeedAHandProps) {
  const account = useAccount();
  const [open, setOpen] = useState(false);
  if (!account.signedIn) {
    return variant === "button" ? (
      <a className="btn" data-slot="button" data-variant="outline" data-size="sm" href={`mailto:${SUPPORT_EMAIL}`}>
        {`Email ${SUPPORT_EMAIL}`}
      </a>
    ) : (
      <a className="need-a-hand" href={`mailto:${SUPPORT_EMAIL}`}>
        Need a hand? Email us
      </a>
    );
  }
  return (
    <>
      {variant === "button" ? (
        <Button variant="outline" size="sm" onClick={() => setOpen(true)}>
          Send us a message
        </Button>
      ) : (
        <Button variant="link" size="sm" className="need-a-hand" onClick={() => setOpen(true)}>
          <LifeBuoy size={14} aria-hidden="true" />
          Need a hand?
        </Button>
      )}
      <HelpDialog open={open} onClose={() => setOpen(false)} context={context} email={account.email} />
    </>
  );
}
