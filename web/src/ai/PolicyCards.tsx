// The AI-use policy as the student sees it: the rule of an assessment as text and as a badge, and
// the two settings cards that switch AI off everywhere or per unit.
import { Card, courseServices, OnOff, SettingsRow, StatusBadge, TONES, UnitCodeChip, useApp, type Assessment, type BadgeTone, type Unit } from "../frame";
import "./ai.css";
import { assessmentAiRule, isUnitAiOn, normalizeAiRule, setNoAi, setUnitAi, useAiPolicy, type AiRule } from "./policy";

export const ruleTexts: Readonly<Record<AiRule, string>> = {
  "not-allowed": "No AI",
  limited: "Limited AI",
  "allowed-acknowledge": "AI, acknowledge it",
  allowed: "AI allowed",
  unknown: "Check outline",
};

const ruleBadges: Readonly<Record<AiRule, { text: string; tone: BadgeTone }>> = {
  "not-allowed": { text: "No AI", tone: "rule" },
  limited: { text: "Limited AI", tone: "warn" },
  "allowed-acknowledge": { text: "Allowed, acknowledge", tone: "action" },
  allowed: { text: "Allowed", tone: "action" },
  unknown: { text: "Check outline", tone: "neutral" },
};

type RuleSource = { assessment: Pick<Assessment, "id" | "ai">; outline?: undefined } | { assessment?: undefined; outline: unknown };

function useRule(props: RuleSource): AiRule {
  const policy = useAiPolicy();
  return props.assessment ? assessmentAiRule(props.assessment, policy) : normalizeAiRule(props.outline);
}

export function AiRuleText(props: { assessment: Pick<Assessment, "id" | "ai"> }) {
  return <>{ruleTexts[useRule(props)]}</>;
}

export function AiRuleBadge(props: RuleSource) {
  const badge = ruleBadges[useRule(props)];
  return <StatusBadge tone={badge.tone}>{badge.text}</StatusBadge>;
}

// Today's badge beside an assessment.
export function AiUseBadge({ assessment }: { assessment: Assessment }) {
  return <AiRuleBadge assessment={assessment} />;
}

export function NoAiModeCard() {
  const { noAi } = useAiPolicy();
  const { toast } = useApp();
  const change = (on: boolean) => {
    setNoAi(on);
    toast(on ? "No-AI mode on. Every AI button is hidden." : "No-AI mode off", () => setNoAi(!on));
  };
  return (
    <Card title="No-AI mode">
      <SettingsRow
        label="No-AI mode"
        description="Hides Wemi and every AI button in Tuvora and sends none of your notes, files or marks to any AI, whatever else is set below. Checking a key still works, because that sends only the key."
        control={() => <OnOff on={noAi} onChange={change} label="No-AI mode" size="sm" />}
      />
    </Card>
  );
}

export function unitDisplayName(unit: Pick<Unit, "code" | "name">): string {
  return unit.name || courseServices().displayCode(unit.code);
}

export function AiByUnitCard() {
  const policy = useAiPolicy();
  const { units, toast, unitTone } = useApp();
  const off = units.filter((u) => !isUnitAiOn(u.code, policy)).length;
  const meta = units.length === 0 ? undefined : off > 0 ? `${off} of ${units.length} off` : "On for every unit";
  const change = (unit: Unit, on: boolean) => {
    setUnitAi(unit.code, on);
    const name = unitDisplayName(unit);
    toast(on ? `AI on for ${name}` : `AI off for ${name}`, () => setUnitAi(unit.code, !on));
  };
  return (
    <Card title="AI by unit" meta={meta}>
      {units.length === 0 ? (
        <div className="ai-empty">
          <p className="type-body-strong">Your units appear here once Canvas is connected.</p>
          <p className="type-small">Then AI can be turned off for any unit whose outline says no.</p>
        </div>
      ) : (
        <>
          {policy.noAi && <p className="type-small">No-AI mode is on, so AI is off everywhere. These take effect when it is off.</p>}
          <fieldset className="ai-units" aria-label="AI for each unit" disabled={policy.noAi} data-dimmed={policy.noAi ? "" : undefined}>
            {units.map((u) => (
              <SettingsRow
                key={u.code}
                label={
                  <>
                    {u.name} <UnitCodeChip tone={unitTone(u.code) ?? TONES[0]} code={u.code} display={courseServices().displayCode} />
                  </>
                }
                control={() => <OnOff on={isUnitAiOn(u.code, policy)} onChange={(on) => change(u, on)} label={`AI for ${unitDisplayName(u)}`} size="sm" />}
              />
            ))}
          </fieldset>
        </>
      )}
    </Card>
  );
}
