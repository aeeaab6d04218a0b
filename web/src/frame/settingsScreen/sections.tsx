import { Link } from "react-router";
import { useEssentials, EssentialsSummary } from "../connections";
import { isDesktopShell, platformWording } from "../platform";
import { PrivacySection } from "../privacy";
import { routes } from "../routes";
import { Card, PageHeader } from "../ui";
import { AppearanceCard, NotificationsCard, RecordingsCard, TermCard, UpdatesCard, WidgetsCard } from "./general";
import { useSettingsPieces, type Placed } from "./settingsPieces";

const placed = (list: readonly Placed[] | undefined) => (list ?? []).map(({ key, Component }) => <Component key={key} />);

export function GeneralSection() {
  const desktop = isDesktopShell();
  const { VoiceCard } = useSettingsPieces();
  return (
    <>
      <PageHeader title="General" />
      <div className="settings-cards">
        <AppearanceCard />
        <TermCard />
        {desktop && <NotificationsCard />}
        {desktop && <WidgetsCard />}
        {desktop && <RecordingsCard />}
        {VoiceCard && <VoiceCard />}
        {desktop && <UpdatesCard />}
      </div>
    </>
  );
}

export function ConnectionsSection() {
  const { ConnectionsOverview, connectionCards } = useSettingsPieces();
  const essentials = useEssentials();
  if (!isDesktopShell()) {
    return (
      <>
        <PageHeader title="Connections" />
        <Card title="Connections" className="settings-card">
          <p className="type-body">This belongs to the Tuvora desktop app.</p>
          <p className="type-small">{platformWording("Your keys, your notes folder and your timetable link live on your Mac, so they are set up there.")}</p>
        </Card>
      </>
    );
  }
  return (
    <>
      <PageHeader title="Connections" actions={<EssentialsSummary essentials={essentials} />} />
      <div className="settings-cards">
        {ConnectionsOverview && <ConnectionsOverview />}
        {placed(connectionCards)}
      </div>
      <p className="type-small settings-links">
        <span>
          Setting up from the start? <Link to="/wizard?restart=1">Run the setup again</Link>
        </span>
        <span>
          Want the whole picture? <Link to={routes.settings("privacy")}>{platformWording("See everything that leaves this Mac")}</Link>
        </span>
      </p>
    </>
  );
}

export function WemiSection() {
  const { wemiBefore, wemiAfter } = useSettingsPieces();
  return (
    <>
      <PageHeader title="Wemi" />
      <Card title={platformWording("Wemi on this Mac")} className="settings-card">
        {isDesktopShell() ? (
          <>
            {placed(wemiBefore)}
            <p className="type-small settings-wemi-note">
              Wemi's notifications and quiet hours are set in <Link to={routes.settings("general")}>General</Link>, with the rest of Tuvora's.
            </p>
            {placed(wemiAfter)}
          </>
        ) : (
          <p className="type-body">{platformWording("Wemi lives on your Mac, beside the app, so it is set up in the desktop app.")}</p>
        )}
      </Card>
    </>
  );
}

export function OwnedSection({ title, meta, section }: { title: string; meta?: string; section: "AiSection" | "MemorySection" | "AccountSection" }) {
  const Content = useSettingsPieces()[section];
  return (
    <>
      <PageHeader title={title} meta={meta} />
      {Content && <Content />}
    </>
  );
}

export { PrivacySection };
