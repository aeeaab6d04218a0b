import type { ReactNode } from "react";
import { Link, useParams } from "react-router";
import { HelpSection } from "../help";
import { SETTINGS_SECTION_LABELS, SETTINGS_SECTIONS, isSettingsSection, routes, type SettingsSection } from "../routes";
import { InSettingsSection, PageHeader } from "../ui";
import { ConfirmProvider } from "./confirm";
import { ConnectionsSection, GeneralSection, OwnedSection, PrivacySection, WemiSection } from "./sections";
import "./settings.css";

function Section({ section }: { section: SettingsSection }): ReactNode {
  switch (section) {
    case "connections":
      return <ConnectionsSection />;
    case "general":
      return <GeneralSection />;
    case "wemi":
      return <WemiSection />;
    case "ai":
      return <OwnedSection title="AI" meta="What AI may do, where, and what it was used for" section="AiSection" />;
    case "memory":
      return <OwnedSection title="Memory" meta="What Wemi remembers between chats" section="MemorySection" />;
    case "privacy":
      return <PrivacySection />;
    case "account":
      return <OwnedSection title="Account" section="AccountSection" />;
    case "help":
      return (
        <>
          <PageHeader title="Help" meta="Ask the Tuvora team" />
          <HelpSection />
        </>
      );
  }
}

// The settings page: the title, one link per section, then the chosen section. Unknown sections
// never get here: the redirects send them to Connections.
export function SettingsPage() {
  const { section = "connections" } = useParams();
  const current: SettingsSection = isSettingsSection(section) ? section : "connections";
  return (
    <ConfirmProvider>
      <div className="settings-page">
        <PageHeader title="Settings" />
        <nav aria-label="Settings sections" className="settings-tabs">
          {SETTINGS_SECTIONS.map((s) => (
            <Link key={s} to={routes.settings(s)} className="settings-tab type-control" aria-current={s === current ? "page" : undefined}>
              {SETTINGS_SECTION_LABELS[s]}
            </Link>
          ))}
        </nav>
        <InSettingsSection.Provider value={true}>
          <div className="settings-section" data-section={current}>
            <Section section={current} />
          </div>
        </InSettingsSection.Provider>
      </div>
    </ConfirmProvider>
  );
}
