import { useEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { useEssentials } from "../connections";
import { useApp } from "../data";
import { useConnectionSources } from "../layout";
import { isDesktopShell, platformWording } from "../platform";
import { routes } from "../routes";
import { CANVAS_BASE_EVENT, loadSettings } from "../settingsStore";
import { ExpandableRows, Card, PageGrid, PageHeader, StatusMark } from "../ui";
import { connectionRows, canvasHostOf } from "./connections";
import { ACCOUNT_ROWS, DIAGRAM_CAPTION, HOSTS, STATEMENTS, destinations, type Destination } from "./content";
import { DataDiagram } from "./Diagram";
import "./privacy.css";

const w = platformWording;

// The host of the student's Canvas site: the default until the settings answer, and again after
// the site changes.
function useCanvasHost(): string {
  const [host, setHost] = useState<string>(HOSTS.canvasDefault);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    const read = () =>
      loadSettings()
        .then((s) => {
          const h = canvasHostOf(s.canvasBaseUrl);
          if (live && h) setHost(h);
        })
        .catch(() => undefined);
    void read();
    window.addEventListener(CANVAS_BASE_EVENT, read);
    return () => {
      live = false;
      window.removeEventListener(CANVAS_BASE_EVENT, read);
    };
  }, []);
  return host;
}

function Connections() {
  const app = useApp();
  const sources = useConnectionSources(app);
  const essentials = useEssentials();
  const rows = useMemo(() => connectionRows(essentials, app, sources ?? []), [essentials, app, sources]);
  return (
    <Card
      span={4}
      title="Connections"
      aria-label="Connections"
      action={
        <Link className="privacy-open-link type-small" to={routes.settings("connections")}>
          Open ›
        </Link>
      }
      footer={<span className="type-small">{isDesktopShell() ? "Keys are stored in your system keyring" : "These connect in the Tuvora desktop app"}</span>}
    >
      <ul className="privacy-connections">
        {rows.map((row) => (
          <li key={row.name}>
            <span className="type-body-strong">{row.name}</span>
            <StatusMark status={row.state} />
          </li>
        ))}
      </ul>
    </Card>
  );
}

function destinationRow(d: Destination) {
  const parts: Array<[string, string]> = [
    ["What is sent", d.what],
    ["When", d.when],
  ];
  if (d.also) parts.push(["Also reaches", d.also]);
  parts.push(["Called", d.name]);
  return {
    title: (
      <span className="privacy-destination">
        <span className="privacy-host num">{d.host}</span>
        <span className="type-small privacy-destination-label">{w(d.label)}</span>
      </span>
    ),
    label: (open: boolean) => `${open ? "Hide" : "Show"} what is sent to ${d.host}`,
    content: (
      <dl className="privacy-parts">
        {parts.map(([term, text]) => (
          <div key={term} className="privacy-part">
            <dt className="type-label">{term}</dt>
            <dd>{w(text)}</dd>
          </div>
        ))}
      </dl>
    ),
  };
}

// The Privacy section of the settings page: where Tuvora connects, what goes there and when, what
// the account sends and keeps, and what stays on this computer.
export function PrivacySection() {
  const canvasHost = useCanvasHost();
  const list = useMemo(() => destinations(canvasHost), [canvasHost]);
  const accountRows = useMemo(
    () => ACCOUNT_ROWS.map((r) => ({ title: r.title, content: <p>{w(r.text)}</p> })),
    [],
  );
  return (
    <div className="privacy-page">
      <PageHeader title="Privacy" meta="What Tuvora connects to, and what stays here" />
      <PageGrid>
        <Card span={8} title="How your data moves">
          <DataDiagram destinations={list} />
          <p className="type-small privacy-caption">{w(DIAGRAM_CAPTION)}</p>
        </Card>
        <Connections />
        <Card
          span={12}
          title={w("What leaves this Mac")}
          meta="Tap a row to see what is sent"
          footer={<span className="type-small">These seven, and nothing else. No analytics and no crash reporting.</span>}
          aria-label={w("What leaves this Mac")}
        >
          <ExpandableRows rows={list.map(destinationRow)} />
        </Card>
        <Card
          span={12}
          title="What your account sends"
          footer={
            <span className="type-small">
              Your account, Tuvora access and the update check are ours. Canvas, your AI provider and your timetable are your university's or your own account.
            </span>
          }
          aria-label="What your account sends"
        >
          <ExpandableRows rows={accountRows} />
        </Card>
        <Card span={12} title="In plain terms" aria-label="In plain terms">
          <ul className="privacy-statements type-body">
            {STATEMENTS.map((s, i) => (
              <li key={i}>{w(s)}</li>
            ))}
          </ul>
        </Card>
      </PageGrid>
    </div>
  );
}
