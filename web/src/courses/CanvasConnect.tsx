import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import {
  AlertNotice,
  Button,
  ConnectionRow,
  copyText,
  Field,
  FormDialog,
  InlineConfirm,
  isDesktopShell,
  localDay,
  openExternal,
  platformWording,
  SetupForm,
  timeAgo,
  useApp,
  useCanvasSite,
  Walkthrough,
  type CanvasSetupProps,
  type ConnectionFix,
  type ConnectionState,
} from "../frame";
import { secretExists } from "../shell";
import { CANVAS_SITES, canvasSiteFor, DEFAULT_CANVAS_BASE } from "./canvas";
import { hostOf, universityForCanvasUrl, universityShort } from "./universities";
import {
  adviceFor,
  CanvasFix,
  chooseCanvasSite,
  connectCanvas,
  disconnectCanvas,
  expiryCardText,
  expiryProblem,
  hideBannerToday,
  isRejection,
  knownTokenExpiry,
  latestExpiry,
  notifyTokenReminder,
  readTokenExpiry,
  subscribeTokenExpiry,
  syncCanvasNow,
  tokenBanner,
  tokenExpiry,
  writeTokenExpiry,
  type Fix,
} from "./canvasConnection";

// The Canvas connection on screen: the card of Settings › Connections, the form the setup embeds,
// the "Make a new Canvas token" dialog, the expiry banner on Today and the reminder.

const HOW_TO_STEPS = [
  "Sign in to Canvas and open Account, then Settings. Account is your picture at the top of the left bar.",
  "Scroll to Approved Integrations and press New Access Token.",
  "Type Tuvora as the Purpose, then pick an expiry date and time. Canvas allows 90 days at most.",
  "Press Generate Token and copy the token now. Canvas shows it only once.",
  "Paste it into Tuvora and press Connect.",
];

// The Canvas site in the settings, read again when it changes.
export const useCanvasBase = (): string => useCanvasSite() ?? DEFAULT_CANVAS_BASE;

// Whether a token is stored, re-read on demand.
function useTokenStored(): [boolean | null, () => void] {
  const [stored, setStored] = useState<boolean | null>(null);
  const reread = useCallback(() => {
    if (!isDesktopShell()) return setStored(false);
    secretExists("canvas_token").then(
      (v) => setStored(v === true),
      () => setStored(false),
    );
  }, []);
  useEffect(reread, [reread]);
  return [stored, reread];
}

function useExpiry(): string | null {
  const value = useSyncExternalStore(subscribeTokenExpiry, knownTokenExpiry);
  useEffect(() => {
    void readTokenExpiry();
  }, []);
  return value;
}

export function CanvasSiteChoice() {
  const base = useCanvasBase();
  const [problem, setProblem] = useState<string | null>(null);
  const site = canvasSiteFor(base);
  const extraHost = site ? null : hostOf(base);
  const choose = async (id: string) => {
    const chosen = CANVAS_SITES.find((s) => s.id === id);
    if (!chosen) return;
    setProblem(await chooseCanvasSite(chosen).catch((e: unknown) => (e instanceof Error ? e.message : String(e))));
  };
  return (
    <Field label="Your university" hint="Your token only works with your own university's Canvas." error={problem}>
      <select className="input" name="canvas-site" value={site?.id ?? ""} onChange={(e) => void choose(e.target.value)}>
        {extraHost && <option value="">{extraHost}</option>}
        {CANVAS_SITES.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
    </Field>
  );
}

export function CanvasHowTo({ compact = false, siteChoice = true }: { compact?: boolean; siteChoice?: boolean }) {
  const base = useCanvasBase();
  const [showing, setShowing] = useState(false);
  const [line, setLine] = useState<string | null>(null);
  const openSettings = async () => {
    const address = `${base.replace(/\/$/, "")}/profile/settings`;
    setLine(null);
    try {
      await openExternal(address);
    } catch {
      setLine(
        (await copyText(address))
          ? "Tuvora couldn't open it, so the link is copied. Paste it into your browser."
          : "Tuvora couldn't open it. Open Canvas in your browser and follow the steps above.",
      );
    }
  };
  return (
    <div className="canvas-howto" data-compact={compact || undefined}>
      {siteChoice && <CanvasSiteChoice />}
      <div className="canvas-howto-head">
        <h4 className="type-body-strong">How to make one</h4>
        <Button variant="ghost" size="sm" onClick={() => setShowing((s) => !s)}>
          {showing ? "Hide the walkthrough" : "Show me how"}
        </Button>
      </div>
      {showing && <Walkthrough flow="canvas-token" host={hostOf(base) ?? undefined} />}
      <ol className="type-small canvas-howto-steps">
        {HOW_TO_STEPS.map((s) => (
          <li key={s}>{s}</li>
        ))}
      </ol>
      <Button variant="secondary" size="sm" onClick={() => void openSettings()}>
        Open Canvas settings
      </Button>
      {line && <p className="type-small">{line}</p>}
    </div>
  );
}

export function ExpiryEditor() {
  const stored = useExpiry();
  const now = new Date();
  const [value, setValue] = useState(stored ?? "");
  const [problem, setProblem] = useState<string | null>(null);
  const [saved, setSaved] = useState<string | null>(null);
  useEffect(() => setValue(stored ?? ""), [stored]);
  const change = (typed: string) => {
    setValue(typed);
    setSaved(null);
    const wrong = expiryProblem(typed, new Date());
    setProblem(wrong);
    if (wrong) return;
    writeTokenExpiry(typed.trim() === "" ? null : typed.trim()).then(
      () => setSaved(typed.trim() === "" ? "Cleared. Tuvora won't remind you." : "Saved."),
      (e: unknown) => setProblem(e instanceof Error ? e.message : String(e)),
    );
  };
  return (
    <div className="canvas-expiry">
      <Field
        label="When does it expire?"
        error={problem}
        hint={saved ?? "The date you picked in Canvas, at most 90 days away. Tuvora reminds you a week before."}
      >
        <input className="input" type="date" name="canvas-token-expires" min={localDay(now)} max={latestExpiry(now)} value={value} onChange={(e) => change(e.target.value)} />
      </Field>
    </div>
  );
}

function useConnect(onConnected: (line: string) => void) {
  const [token, setToken] = useState("");
  const [busy, setBusy] = useState(false);
  const [fix, setFix] = useState<Fix | null>(null);
  const submit = () => {
    if (busy) return;
    setBusy(true);
    setFix(null);
    connectCanvas(token).then(
      (line) => {
        setBusy(false);
        setToken("");
        onConnected(line);
      },
      (e: unknown) => {
        setBusy(false);
        setFix(e instanceof CanvasFix ? e.fix : adviceFor(e, "pasted"));
      },
    );
  };
  return { token, setToken, busy, fix, setFix, submit };
}

const fixView = (fix: Fix | null): ConnectionFix | null => (fix ? { title: platformWording(fix.title), body: platformWording(fix.body) } : null);

export function NewTokenDialog({ open, onClose, onConnected }: { open: boolean; onClose: () => void; onConnected?: (line: string) => void }) {
  const [done, setDone] = useState<string | null>(null);
  const connect = useConnect((line) => {
    setDone(line);
    onConnected?.(line);
  });
  const close = () => {
    setDone(null);
    onClose();
  };
  return (
    <FormDialog
      open={open}
      onClose={close}
      title="Make a new Canvas token"
      description="Canvas tokens last 90 days at most. A new one takes about a minute, and nothing you have in Tuvora is lost."
      submitLabel={done ? "Done" : connect.busy ? "Checking" : "Connect"}
      busy={connect.busy}
      onSubmit={() => (done ? close() : connect.submit())}
    >
      {done ? (
        <>
          <p className="type-body">{done}</p>
          <ExpiryEditor />
        </>
      ) : (
        <>
          <CanvasHowTo compact />
          {connect.fix && <AlertNotice title={platformWording(connect.fix.title)} body={platformWording(connect.fix.body)} />}
          <Field label="Canvas access token">
            <input
              className="input"
              type="password"
              name="canvas-token"
              autoComplete="off"
              placeholder="Paste the token from Canvas"
              value={connect.token}
              onChange={(e) => connect.setToken(e.target.value)}
            />
          </Field>
        </>
      )}
    </FormDialog>
  );
}

// The token field with the fix of the last try above it.
function TokenForm({ connect, onCancel }: { connect: ReturnType<typeof useConnect>; onCancel: () => void }) {
  return (
    <>
      {connect.fix && <AlertNotice title={platformWording(connect.fix.title)} body={platformWording(connect.fix.body)} />}
      <SetupForm
        label="Canvas access token"
        name="canvas-token"
        secret
        placeholder="Paste the token from Canvas"
        value={connect.token}
        onChange={connect.setToken}
        onSubmit={connect.submit}
        onCancel={onCancel}
        submitLabel="Connect"
        busy={connect.busy}
      />
    </>
  );
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

// The provider's Canvas failure while it is in error, else none.
const providerErrorOf = (live: { state: string; error?: string | null }): string | null => (live.state === "error" && live.error ? live.error : null);

// Where a token made now works, with the way back to the university choice.
function CanvasSiteLine({ onChangeUniversity }: { onChangeUniversity: () => void }) {
  const base = useCanvasBase();
  const entry = universityForCanvasUrl(base);
  return (
    <p className="type-small canvas-site-line">
      {`For ${entry ? entry.short : universityShort()}'s Canvas, at ${hostOf(base) ?? base}. Your token only works there.`}{" "}
      <Button variant="link" size="sm" onClick={onChangeUniversity}>
        Change university
      </Button>
    </p>
  );
}

// The line of a connected Canvas: who, what was found and when it was read.
export function connectedLine(name: string | null, units: number, deadlines: number, syncedAt: string | null, now: Date): string {
  let line = `Canvas is connected${name ? ` as ${name}` : ""}.`;
  if (units > 0) line += ` ${plural(units, "unit")} · ${plural(deadlines, "deadline")}.`;
  if (syncedAt) line += ` Synced ${timeAgo(new Date(syncedAt), now)}.`;
  return line;
}

// The setup's Canvas connection: connected, its line, "Replace token" and the expiry date; expired,
// the note and "Make a new one"; otherwise (or replacing) the compact how-to and the token field.
export function CanvasSetupForm({ configured, onConnected, onChangeUniversity }: CanvasSetupProps) {
  const app = useApp();
  const expiry = useExpiry();
  const [checked, setChecked] = useState<string | null>(null);
  const [replacing, setReplacing] = useState(false);
  const connect = useConnect((line) => {
    setChecked(line);
    setReplacing(false);
    onConnected(line);
  });
  const now = new Date();
  const connected = checked !== null || configured;
  const providerError = providerErrorOf(app.live);
  const expired = connected && checked === null && ((providerError !== null && isRejection(new Error(providerError))) || tokenExpiry(expiry, now).kind === "expired");
  if (connected && !replacing) {
    if (expired)
      return (
        <AlertNotice
          className="canvas-setup-expired"
          title="Your Canvas token has expired."
          body="Canvas tokens last 90 days at most. Make a new one and paste it here; nothing in Tuvora is lost."
          action={
            <Button variant="primary" size="sm" onClick={() => setReplacing(true)}>
              Make a new one
            </Button>
          }
        />
      );
    const line =
      checked ??
      connectedLine(
        app.live.me?.name ?? null,
        app.units.filter((u) => !u.manual).length,
        app.assessments.filter((a) => !a.manual).length,
        app.live.syncedAt,
        now,
      );
    return (
      <div className="canvas-setup">
        <p className="type-body canvas-setup-line">{line}</p>
        <Button variant="outline" size="sm" onClick={() => setReplacing(true)}>
          Replace token
        </Button>
        <ExpiryEditor />
      </div>
    );
  }
  return (
    <div className="canvas-setup">
      <CanvasHowTo compact siteChoice={false} />
      <CanvasSiteLine onChangeUniversity={onChangeUniversity} />
      <TokenForm
        connect={connect}
        onCancel={() => {
          connect.setToken("");
          connect.setFix(null);
        }}
      />
      {replacing && (
        <Button variant="ghost" size="sm" onClick={() => setReplacing(false)}>
          Keep the token I have
        </Button>
      )}
    </div>
  );
}


export function CanvasCard() {
  const app = useApp();
  const [stored, reread] = useTokenStored();
  const expiry = useExpiry();
  const [formOpen, setFormOpen] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editingDate, setEditingDate] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [syncing, setSyncing] = useState(false);
  const [passed, setPassed] = useState<string | null>(null);
  const [failed, setFailed] = useState<Fix | null>(null);
  const now = new Date();
  const connected = (line: string) => {
    setPassed(line);
    setFailed(null);
    setFormOpen(false);
    setEditingDate(true);
    reread();
  };
  const connect = useConnect(connected);
  const configured = stored === true || app.live.canvasConfigured;
  const state = tokenExpiry(expiry, now);
  const actionFix = connect.fix ?? failed;
  const providerError = providerErrorOf(app.live);
  const fix =
    actionFix ??
    (providerError !== null ? adviceFor(new Error(providerError), "saved") : null) ??
    (configured && state.kind === "expired" ? adviceFor(new Error("401"), "saved") : null);
  // Without a fix the provider decides: a source it reads is connected, one it does not is off.
  const status: ConnectionState =
    actionFix && stored === false ? "off" : configured && fix ? "attention" : app.live.state !== "empty" || configured ? "connected" : "off";
  const canvasAssessments = app.assessments.filter((a) => !a.manual);
  const canvasUnits = app.units.filter((u) => !u.manual);
  const found = configured
    ? [canvasUnits.length > 0 ? `Found ${plural(canvasUnits.length, "unit")} · ${plural(canvasAssessments.length, "deadline")}` : null, state.kind === "expired" ? null : expiryCardText(expiry, now)]
        .filter((x): x is string => !!x)
        .join(" · ")
    : "";
  const sync = () => {
    setSyncing(true);
    setFailed(null);
    void syncCanvasNow().finally(() => setSyncing(false));
  };
  const rejectedFix = fix !== null && (fix.title === "Your Canvas token has expired." || fix.title === "Canvas didn't accept this token.");
  const detail = configured ? (syncing || app.live.state === "syncing" ? "syncing" : app.live.syncedAt ? `synced ${timeAgo(new Date(app.live.syncedAt), now)}` : undefined) : undefined;
  return (
    <>
      <ConnectionRow
        name="Canvas"
        className="canvas-card"
        service="canvas"
        letter="C"
        state={status}
        detail={detail}
        brings="Units, deadlines, files and marks"
        figures={found || undefined}
        leaves={platformWording("Your token stays in your Keychain. Requests go straight from this Mac to Canvas, never through Tuvora.")}
        busy={connect.busy}
        fix={formOpen ? null : fixView(fix)}
        passed={passed}
        actions={
          stored ? (
            <>
              <Button variant="secondary" size="sm" disabled={syncing} onClick={sync}>
                {syncing ? "Syncing" : "Sync now"}
              </Button>
              {fix && (
                <Button variant="primary" size="sm" onClick={() => (rejectedFix ? setDialogOpen(true) : setFormOpen(true))}>
                  {rejectedFix ? "Make a new one" : "Fix"}
                </Button>
              )}
            </>
          ) : (
            !formOpen && (
              <Button variant="primary" size="sm" onClick={() => setFormOpen(true)}>
                Connect
              </Button>
            )
          )
        }
        menu={
          stored
            ? [
                { label: "Replace token", onSelect: () => setFormOpen(true) },
                { label: "Change expiry date", onSelect: () => setEditingDate(true) },
                { label: "Disconnect", destructive: true, onSelect: () => setConfirming(true) },
              ]
            : undefined
        }
        form={
          formOpen ? (
            <>
              <TokenForm
                connect={connect}
                onCancel={() => {
                  setFormOpen(false);
                  connect.setFix(null);
                }}
              />
              <CanvasHowTo compact />
            </>
          ) : confirming ? (
            <InlineConfirm
              question="Disconnect Canvas?"
              detail={platformWording(
                "Your token is removed from the Keychain, and units, deadlines and marks from Canvas leave Tuvora until you connect again. Your notes and anything you typed in stay.",
              )}
              confirmLabel="Disconnect"
              onConfirm={() => {
                setConfirming(false);
                setPassed(null);
                void disconnectCanvas().finally(reread);
              }}
              onKeep={() => setConfirming(false)}
            />
          ) : editingDate && (stored || passed) ? (
            <div className="canvas-expiry-under">
              {passed && <p className="type-small connection-row-passed">{passed}</p>}
              <ExpiryEditor />
              <Button variant="ghost" size="sm" onClick={() => setEditingDate(false)}>
                Done
              </Button>
            </div>
          ) : null
        }
      />
      <NewTokenDialog open={dialogOpen} onClose={() => setDialogOpen(false)} onConnected={connected} />
    </>
  );
}

// Today's banner while the token runs out.
export function CanvasTokenBanner() {
  const app = useApp();
  const expiry = useExpiry();
  const [stored] = useTokenStored();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [, setHidden] = useState(0);
  if (!(stored || app.live.canvasConfigured)) return null;
  const banner = tokenBanner(expiry, providerErrorOf(app.live), new Date());
  if (!banner) return null;
  return (
    <>
      <AlertNotice
        className="canvas-token-banner"
        title={banner.title}
        body={banner.body}
        action={
          <>
            {!banner.expired && (
              <Button variant="ghost" size="sm" onClick={() => {
                  hideBannerToday();
                  setHidden((n) => n + 1);
                }}>
                Not now
              </Button>
            )}
            <Button variant="primary" size="sm" onClick={() => setDialogOpen(true)}>
              Make a new one
            </Button>
          </>
        }
      />
      <NewTokenDialog open={dialogOpen} onClose={() => setDialogOpen(false)} />
    </>
  );
}

const QUARTER_HOUR = 15 * 60_000;

// Renders nothing: at start and every 15 minutes, a desktop reminder while the token expires soon.
export function CanvasTokenReminder() {
  useEffect(() => {
    if (!isDesktopShell()) return;
    const remind = () =>
      void secretExists("canvas_token")
        .then((has) => notifyTokenReminder(has === true))
        .catch(() => {});
    remind();
    const timer = window.setInterval(remind, QUARTER_HOUR);
    return () => window.clearInterval(timer);
  }, []);
  return null;
}
