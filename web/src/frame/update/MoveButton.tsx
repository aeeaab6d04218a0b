import { useState } from "react";
import { Button } from "../ui";
import { platformWording } from "../platform";
import { moveToApplications } from "./api";

const message = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e ?? ""));

// Copies Tuvora into Applications and reopens it from there. On success the program is quitting, so
// the button stays disabled; on failure its owner gets the error text and it can be pressed again.
export function MoveToApplicationsButton({ onError }: { onError: (error: string | null) => void }) {
  const [state, setState] = useState<"idle" | "moving" | "moved">("idle");
  const press = async () => {
    setState("moving");
    onError(null);
    try {
      await moveToApplications();
      setState("moved");
    } catch (e) {
      onError(message(e));
      setState("idle");
    }
  };
  return (
    <Button variant="outline" size="sm" disabled={state !== "idle"} onClick={() => void press()}>
      {state === "idle" ? platformWording("Move to Applications") : "Moving"}
    </Button>
  );
}
