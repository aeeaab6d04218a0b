import { useFrameSlots } from "../data";
import { platformWording } from "../platform";
import { openTutorial } from "../tutorial";
import { SUPPORT_EMAIL } from "../update";
import { Button, Card } from "../ui";
import { NeedAHand } from "./NeedAHand";

// The Help section of the settings page: the tutorial, the tour and a message to the team.
export function HelpSection() {
  const { tour } = useFrameSlots();
  return (
    <div className="settings-cards">
      <Card title="The tutorial" className="settings-card">
        <p className="type-body">
          {platformWording(
            "How to use Tuvora, in 3 minutes: the video from setup. The first time, it comes from the Tuvora site and is kept on this Mac, so it plays without the internet after that.",
          )}
        </p>
        <div className="settings-buttons">
          <Button variant="outline" size="sm" onClick={() => openTutorial("settings")}>
            Watch the tutorial
          </Button>
        </div>
      </Card>
      {tour && (
        <Card title="The tour" className="settings-card">
          <p className="type-body">
            A one-minute walk through Today, Study, Wemi, the AI, Revise and your Brain, pointing at each one on screen. Esc leaves it at any point.
          </p>
          <div className="settings-buttons">
            <Button variant="outline" size="sm" onClick={() => tour.start("settings")}>
              {tour.taken?.() ? "Take the tour again" : "Take the tour"}
            </Button>
          </div>
        </Card>
      )}
      <Card title="Send us a message" className="settings-card">
        <p className="type-body">
          Stuck on a step, found something broken, or want something added? Write it here and we reply by email. Ticking the box adds the app
          version and the screen you were on, and you see exactly what before it goes.
        </p>
        <div className="settings-buttons">
          <NeedAHand variant="button" context={{ where: "settings:help" }} />
        </div>
        <p className="type-small">
          Or email <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a> from your own mail app.
        </p>
      </Card>
    </div>
  );
}
