// What the chat is about, above the composer: the unit (or assignment folder) the page handed over,
// with a button to ask without it.
import { Button, UnitCodeChip, useApp } from "../../frame";
import { scopeLabel } from "../turn";
import { useAssistant } from "./state";

export function ScopeChip() {
  const { scope, clearScope } = useAssistant();
  const { units, unitTone } = useApp();
  if (scope.kind === "none") return <span className="type-small wemi-scope">All units</span>;
  const name = scope.unit ? (units.find((u) => u.code === scope.unit)?.name ?? scope.unit) : "";
  const label = scopeLabel(scope);
  const what = [name, label && label !== name ? label : ""].filter((x) => x !== "").join(" ");
  return (
    <span className="wemi-scope" role="group" aria-label="What you are asking about">
      {scope.unit && <UnitCodeChip code={scope.unit} tone={unitTone(scope.unit) ?? "blue"} />}
      {label && <span className="type-small">{label}</span>}
      <Button variant="ghost" size="sm" title="Ask without this" onClick={clearScope}>
        Ask without {what || "this"}
      </Button>
    </span>
  );
}
