// Where the student connects an AI provider: the provider picker, the key panel with its save and
// check, the model picker, and the two forms of the setup (the settings' AI card and the setup's AI
// step). Everything goes through the provider store and its key-check cache.
import { useCallback, useEffect, useRef, useState, type FormEvent, type KeyboardEvent, type ReactNode } from "react";
import { Link } from "react-router";
import { Button, copyText, isDesktopShell, NeedAHand, NoteNotice, openExternal, platformWording, routes, Segmented, StatusMark, useApp, Walkthrough } from "../frame";
import { haptic } from "../shell";
import "./ai.css";
import { AccessSection, isAccessPending, useAccessPending } from "./access";
import { modelDisplayName } from "./aiUse";
import { setNoAi, useNoAi } from "./policy";
import { clearProviderKey, forgetKeyCheck, runKeyCheck, saveProviderKey, selectModel, selectProvider, useKeyCheck, useProvidersStatus, type ProvidersStatus } from "./providers";
import { abilityLines, defaultModels, keyHowTo, modelChoices, modelLabel, providerIds, providerMakers, providerNames } from "./registry";
import type { AiRoute, RouteKind } from "./route";
import type { ProviderId } from "./types";

// A model's short label: its display name without a leading "Claude ".
export const shortModelLabel = (id: string) => modelDisplayName(id).replace(/^Claude /, "");

const withKey = (status: ProvidersStatus, p: ProviderId) => status.providers.find((e) => e.id === p)?.hasKey === true;

export function ProviderPicker({ status, value, onChange }: { status: ProvidersStatus; value: ProviderId; onChange: (p: ProviderId) => void }) {
  const options = providerIds.map((id) => ({
    value: id,
    label: (
      <>
        {providerNames[id]}
        {withKey(status, id) && (
          <span className="ai-key-saved" aria-label="key saved" role="img">
            {" ✓"}
          </span>
        )}
      </>
    ),
  }));
  return <Segmented label="AI provider" options={options} value={value} onChange={onChange} size="sm" />;
}

export function ClaudeModelsNote() {
  const { live } = useApp();
  const quick = live.models?.quick ?? defaultModels.anthropic.quick;
  const deep = live.models?.deep ?? defaultModels.anthropic.main;
  return (
    <p className="type-small">
      {`Quick answers use ${shortModelLabel(quick)}; deep thinking uses ${shortModelLabel(deep)}. `}
      <Link to={routes.settings("ai")}>Choose Claude's models in Settings, AI</Link>
    </p>
  );
}

export function ProviderModelPicker({ provider, status }: { provider: ProviderId; status: ProvidersStatus }) {
  const { refresh } = useApp();
  const stored = status.providers.find((e) => e.id === provider)?.model ?? null;
  const check = useKeyCheck(provider);
  const offered = [...modelChoices[provider]];
  if (stored && !offered.some((m) => m.id === stored)) offered.push({ id: stored, label: modelLabel(stored) });
  const options = [{ value: "", label: "Default" }, ...offered.map((m) => ({ value: m.id, label: m.label }))];
  const quick = defaultModels[provider].quick;
  const deep = defaultModels[provider].main;
  const product = providerNames[provider];
  return (
    <div className="ai-model-picker">
      <Segmented label={`${product} model`} options={options} value={stored ?? ""} onChange={(v) =>
          void selectModel(provider, v === "" ? null : v)
            .then(() => refresh())
            .catch(() => {})
        } size="sm" />
      <p className="type-small">
        {stored
          ? `${modelLabel(stored)} answers quick questions and deep thinking.`
          : quick === deep
            ? `${modelLabel(quick)} answers quick questions and deep thinking.`
            : `Quick answers use ${modelLabel(quick)}; deep thinking uses ${modelLabel(deep)}.`}
      </p>
      {stored && check?.ok && check.models.length > 0 && !check.models.includes(stored) && (
        <p className="type-small field-error">{`Your key can't use ${modelLabel(stored)}. Choose another.`}</p>
      )}
    </div>
  );
}

interface Message {
  title: string;
  body: string;
}

const OPEN_FAILED_COPIED = "Tuvora couldn't open it, so the link is copied. Paste it into your browser.";
const OPEN_FAILED = "Tuvora couldn't open it. Open your browser and follow the steps above.";

// The key panel of one provider; its form state belongs to that provider (the caller keys it).
export function ProviderKeyPanel({ provider: p, status, wizard = false }: { provider: ProviderId; status: ProvidersStatus; wizard?: boolean }) {
  const { refresh } = useApp();
  const noAi = useNoAi();
  const check = useKeyCheck(p);
  const hasKey = withKey(status, p);
  const active = status.active === p;
  const product = providerNames[p];
  const company = providerMakers[p];
  const howTo = keyHowTo[p];
  const [replacing, setReplacing] = useState(false);
  const [keyText, setKeyText] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const [confirmRemoval, setConfirmRemoval] = useState(false);
  const [opened, setOpened] = useState<string | null>(null);
  const reloadLive = () => void refresh().catch(() => {});

  const checkKey = async () => {
    setBusy(true);
    setMessage(null);
    const result = await runKeyCheck(p).catch(() => null);
    setBusy(false);
    haptic(result?.ok ? "alignment" : "generic");
  };
  const remove = async () => {
    setConfirmRemoval(false);
    await clearProviderKey(p).catch(() => {});
    forgetKeyCheck(p);
    reloadLive();
  };
  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const key = keyText.trim();
    if (key === "") {
      setMessage({ title: "Paste your key first.", body: `It comes from ${company}'s site, under API keys.` });
      return;
    }
    setBusy(true);
    setMessage(null);
    try {
      await saveProviderKey(p, key);
      await selectProvider(p);
    } catch {
      setBusy(false);
      setMessage({ title: platformWording("Tuvora couldn't save that to your Keychain."), body: "Quit and reopen Tuvora, then try again." });
      return;
    }
    setKeyText("");
    const result = await runKeyCheck(p).catch(() => null);
    if (result?.rejected) {
      await clearProviderKey(p).catch(() => {});
      forgetKeyCheck(p);
      if (result.fix) setMessage({ title: result.fix.title, body: result.fix.body });
    } else setReplacing(false);
    setBusy(false);
    haptic(result?.ok ? "alignment" : "generic");
    reloadLive();
  };
  const openKeyPage = async () => {
    try {
      await openExternal(howTo.url);
      setOpened(null);
    } catch {
      setOpened((await copyText(howTo.url)) ? OPEN_FAILED_COPIED : OPEN_FAILED);
    }
  };
  const shownFix: Message | null = message ?? (check?.fix ? { title: check.fix.title, body: check.fix.body } : null);
  const fixNotice = shownFix && <NoteNotice className="ai-key-fix" title={shownFix.title} body={shownFix.body} />;
  const formOpen = !hasKey || replacing;
  const cancelOnEscape = (e: KeyboardEvent) => {
    if (e.key === "Escape" && hasKey && keyText === "") {
      e.preventDefault();
      setReplacing(false);
    }
  };
  let panel: ReactNode;
  if (!formOpen) {
    const first = `${active ? "in use" : "saved"}`;
    const removalDetail = `The key is deleted from your Keychain${active ? ", and Wemi stops answering on it until you add a key again" : ""}. Your ${company} account is not changed.`;
    panel = (
      <>
        <p className="type-small ai-key-status">
          <StatusMark status={check && !check.ok ? "attention" : "connected"} detail={first} />{" "}
          <span>{platformWording(`Your ${product} key is in your Keychain.`)}</span>
        </p>
        {confirmRemoval ? (
          <div className="ai-key-remove" role="group" aria-label={`Remove your ${product} key?`}>
            <p className="type-body-strong">{`Remove your ${product} key?`}</p>
            <p className="type-small">{platformWording(removalDetail)}</p>
            <div className="ai-key-actions">
              <Button variant="destructive" size="sm" onClick={() => void remove()}>
                Remove key
              </Button>
              <Button variant="outline" size="sm" onClick={() => setConfirmRemoval(false)}>
                Cancel
              </Button>
            </div>
          </div>
        ) : (
          <div className="ai-key-actions">
            {!active && (
              <Button variant="primary" size="sm" onClick={() => void selectProvider(p).catch(() => {}).then(reloadLive)}>
                {`Use ${product}`}
              </Button>
            )}
            <Button variant="outline" size="sm" onClick={() => void checkKey()} aria-busy={busy || undefined}>
              {busy ? "Checking" : "Check key"}
            </Button>
            <Button
              variant="outline"
              size="sm"
              onClick={() => {
                setMessage(null);
                setReplacing(true);
              }}
            >
              Replace key
            </Button>
            <Button variant="ghost" size="sm" onClick={() => setConfirmRemoval(true)}>
              Remove key
            </Button>
          </div>
        )}
        {check?.ok && !busy && (
          <p className="type-small ai-key-works" role="status">{`Key works. ${company} lets it use ${check.models.length} ${check.models.length === 1 ? "model" : "models"}.`}</p>
        )}
        {fixNotice}
        {noAi && <p className="type-small">{`No-AI mode is on, so nothing of yours is sent. Checking the key still asks ${company}.`}</p>}
      </>
    );
  } else {
    panel = (
      <>
        {wizard && p === "anthropic" && <Walkthrough flow="claude-key" className="setup-walkthrough" />}
        <form className="ai-key-form" onSubmit={(e) => void save(e)}>
          <label className="field">
            <span className="type-label field-label">{`${product} API key`}</span>
            <input
              className="input"
              type="password"
              name="ai-key"
              autoComplete="off"
              spellCheck={false}
              placeholder={howTo.placeholder}
              value={keyText}
              onChange={(e) => setKeyText(e.target.value)}
              onKeyDown={cancelOnEscape}
            />
          </label>
          <div className="ai-key-actions">
            <Button type="submit" variant="primary" size="sm" aria-busy={busy || undefined}>
              {busy ? "Checking" : "Save and check"}
            </Button>
            {hasKey && (
              <Button type="button" variant="outline" size="sm" onClick={() => setReplacing(false)}>
                Cancel
              </Button>
            )}
          </div>
        </form>
        <h4 className="type-label">How to get it</h4>
        <ol className="type-small ai-key-steps">
          {howTo.steps.map((s) => (
            <li key={s}>{s}</li>
          ))}
        </ol>
        <Button variant="outline" size="sm" onClick={() => void openKeyPage()}>
          {howTo.action}
        </Button>
        {opened && (
          <p className="type-small" role="status">
            {opened}
          </p>
        )}
        <p className="type-small">
          {p === "anthropic"
            ? "You pay Anthropic directly, only for what you use. A Claude Pro or Max subscription can't be used by an app, so a key is the way in."
            : platformWording(`You pay ${company} directly, only for what you use. The key stays in your Keychain.`)}
        </p>
        {fixNotice}
      </>
    );
  }
  return (
    <div className="ai-key-panel" aria-busy={busy || undefined}>
      {panel}
      {hasKey && p !== "anthropic" && <ProviderModelPicker provider={p} status={status} />}
      {hasKey && p === "anthropic" && !wizard && <ClaudeModelsNote />}
      <details className="ai-abilities">
        <summary className="type-small">{`What ${product} can read`}</summary>
        <ul className="type-small">
          {abilityLines(p).map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      </details>
    </div>
  );
}

export type RouteChange = (kind: RouteKind, waiting: boolean) => void;

const routeKindOf = (status: ProvidersStatus, hosted: boolean): RouteKind => (status.active ? "own_key" : hosted ? "trial" : "none");

function shownProvider(picked: ProviderId | null, status: ProvidersStatus): ProviderId {
  return picked ?? status.selected ?? status.active ?? "anthropic";
}

export function AiSetupSettings({ onRouteChange }: { onRouteChange?: RouteChange }) {
  const { status, ready } = useProvidersStatus();
  const { live } = useApp();
  const [picked, setPicked] = useState<ProviderId | null>(null);
  const hosted = live.aiRoute?.kind === "trial";
  const kind = routeKindOf(status, hosted);
  useEffect(() => {
    if (ready) onRouteChange?.(kind, false);
  }, [ready, kind, onRouteChange]);
  if (!isDesktopShell()) return <p className="type-small">{platformWording("Your AI key lives in your Mac's Keychain, so it is set up in the desktop app.")}</p>;
  const shown = shownProvider(picked, status);
  let summary = status.active ? `Wemi answers with ${providerNames[status.active]}.` : "No key of your own yet.";
  if (status.active && status.selected && status.selected !== status.active) summary += ` It moves to ${providerNames[status.selected]} once that key is saved.`;
  return (
    <div className="ai-setup">
      <ProviderPicker status={status} value={shown} onChange={setPicked} />
      <p className="type-small ai-setup-summary">{summary}</p>
      <ProviderKeyPanel key={shown} provider={shown} status={status} />
      <hr className="ai-divider" />
      <AccessSection compact />
      <p className="type-small ai-setup-footer">
        {platformWording("Requests on your own key go straight from this Mac to the provider you chose.")} <NeedAHand context={{ where: "settings:ai" }} />
      </p>
    </div>
  );
}

type Choice = "own" | "request" | "skip";

const CHOICES: ReadonlyArray<{ value: Choice; title: string; text: string }> = [
  { value: "own", title: "Use my own key", text: "Claude, OpenAI, Gemini or Grok. You pay them directly, only for what you use." },
  { value: "request", title: "Request access from Tuvora", text: "Tuvora can turn on AI for you on its own account, up to a limit. You'll get an email when it's on." },
  { value: "skip", title: "Skip AI for now", text: "Everything else works. You can add AI later in Settings." },
];

export function AiSetupWizard({ onRouteChange }: { onRouteChange?: RouteChange }) {
  const { status, ready } = useProvidersStatus();
  const { live, refresh } = useApp();
  const noAi = useNoAi();
  const pendingAtStart = useAccessPending();
  const [choice, setChoice] = useState<Choice | null>(null);
  const [picked, setPicked] = useState<ProviderId | null>(null);
  const [reported, setReported] = useState<AiRoute | null>(null);
  const hosted = live.aiRoute?.kind === "trial" || reported?.kind === "trial";
  const pending = reported ? isAccessPending(reported) : pendingAtStart;
  const preselected: Choice | null = status.active ? "own" : hosted || pending ? "request" : noAi ? "skip" : null;
  const shownChoice = choice ?? preselected;
  const kind = routeKindOf(status, hosted);
  const waiting = pending && shownChoice !== "skip";
  useEffect(() => {
    if (ready) onRouteChange?.(kind, waiting);
  }, [ready, kind, waiting, onRouteChange]);
  const choose = (c: Choice) => {
    setChoice(c);
    if (c === "skip") setNoAi(true);
    else setNoAi(false);
    void refresh().catch(() => {});
  };
  const onSectionRoute = useCallback((route: AiRoute) => setReported(route), []);
  const group = useRef<HTMLDivElement>(null);
  const shown = shownProvider(picked, status);
  return (
    <div className="ai-setup ai-setup-wizard">
      <div ref={group} role="radiogroup" aria-label="How Wemi thinks" className="ai-choices">
        {CHOICES.map((c) => (
          <button
            key={c.value}
            type="button"
            role="radio"
            aria-checked={shownChoice === c.value}
            className="ai-choice"
            data-on={shownChoice === c.value ? "" : undefined}
            onClick={() => choose(c.value)}
          >
            <span className="type-body-strong">{c.title}</span>
            <span className="type-small">{c.text}</span>
          </button>
        ))}
      </div>
      {shownChoice === "own" && (
        <section className="ai-choice-box" aria-label="Which AI">
          <h3 className="type-label">Which AI</h3>
          <ProviderPicker status={status} value={shown} onChange={setPicked} />
          <ProviderKeyPanel key={shown} provider={shown} status={status} wizard />
        </section>
      )}
      {shownChoice === "request" && <AccessSection onRouteChange={onSectionRoute} />}
      {shownChoice === null && (
        <section className="ai-choice-box" aria-label="Using your own key? Here's how to make a Claude key">
          <h3 className="type-label">Using your own key? Here's how to make a Claude key</h3>
          <Walkthrough flow="claude-key" className="setup-walkthrough" />
        </section>
      )}
      {shownChoice === "skip" && (
        <p className="type-small">
          No AI for now. Canvas, your timetable, notes, deadlines and revision all work without it, and the AI buttons stay hidden. Add a key or ask for
          access any time in Settings, Connections.
        </p>
      )}
    </div>
  );
}

export function AiSetup({ variant, onRouteChange }: { variant: "wizard" | "settings"; onRouteChange?: RouteChange }) {
  return variant === "wizard" ? <AiSetupWizard onRouteChange={onRouteChange} /> : <AiSetupSettings onRouteChange={onRouteChange} />;
}
