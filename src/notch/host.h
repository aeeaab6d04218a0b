// What the notch card asks of the application: settings, the companion windows, events to pages and
// the filing of dropped files. The card knows nothing of windows or events; it owns one host for the
// life of the process and calls it on the main thread only.
#pragma once

#include "commands.h"
#include "notch.h"
#include "notch/drops.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class App;
typedef struct _GtkWindow GtkWindow;

namespace notch::gtk {

class Host {
  public:
    virtual ~Host() = default;
    virtual Prefs prefs() = 0;                    // read afresh at each call
    virtual void set_orb(bool on) = 0;            // the floating orb shows exactly when on
    virtual GtkWindow* popover() = 0;             // the popover's window, or null
    virtual void show_popover() = 0;              // shown and focused
    virtual void hide_popover() = 0;
    virtual void dock(bool docked) = 0;           // tells the popover's page whether it sits in the card
    virtual void dropped(const Held& held) = 0;   // tells the popover's page of a held file
    virtual void intent(const cmd::Json& intent) = 0; // reaches the main window's page unchanged
    virtual void show_main() = 0;
    // Files a dropped file without blocking; the outcome comes back through `notch::filed`.
    virtual void file(const std::string& path, std::optional<std::string> unit) = 0;
    // Toggles the popover: hidden when visible, else shown under the rectangle (logical points).
    virtual void popover_under(double x, double y, double w, double h) = 0;
    virtual void home_changed() = 0;              // the main window's page re-reads where Wemi lives
    virtual void said(const std::string& text, bool bad) = 0;
};

// The host on the application handle and the companion's windows.
std::unique_ptr<Host> make_host(App& app);

// The card's stand-in until the notch panel exists, and the form it falls back to when its panel
// cannot be built: the floating orb only, shown whenever Wemi lives in the notch or the orb.
class OrbPanel final : public Panel {
  public:
    explicit OrbPanel(std::unique_ptr<Host> host) : m_host(std::move(host)) {}
    void refresh() override {}
    void apply() override;
    void input(const Input&) override {}

  private:
    std::unique_ptr<Host> m_host;
};

// A drag over the popover's web view, while it is docked under the card.
enum class DragKind { Enter, Over, Leave, Drop };
struct DragEvent {
    DragKind kind = DragKind::Over;
    double x = 0;                    // physical pixels from the web view's left edge
    std::vector<std::string> paths;  // on a drop
};
// Tells the popover's page which side the drag is over ("wemi://drag", on a change only) and hands a
// drop to the card. Answers false, doing nothing, while the popover is not docked: the page's own drag
// and drop then goes on as usual. `inner_width` is the view's width in logical points.
bool popover_drag(App& app, const DragEvent& event, double inner_width, double scale);

} // namespace notch::gtk
