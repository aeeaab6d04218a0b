/*
 * Connects the card to the application: the host turns each request into a companion window call,
 * a settings read or an event to a page. Window access goes through the installed set and does
 * nothing while there is none. Filing leaves the calling thread and reports through filed, whether
 * it worked or not. Drags over the docked popover are tracked in the shared state, so the page
 * hears of changes rather than of every movement.
 */
#include "notch/host.h"

#include "app.h"
#include "companion/windows.h"
#include "settings.h"

#include <utility>

namespace notch::gtk {
namespace {

using companion::k_main;
using companion::k_popover;

class AppHost final : public Host {
  public:
    // The application is only referenced, so it must outlive the host.
    explicit AppHost(App& app) : m_app(app) {}

    Prefs prefs() override { return read_prefs(m_app); }
    void set_orb(bool on) override { companion::apply_orb_enabled(m_app, on); }
    GtkWindow* popover() override {
        auto w = companion::installed_windows();
        return w ? w->native(k_popover) : nullptr;
    }
    void show_popover() override {
        if (auto w = companion::installed_windows()) {
            w->show(k_popover);
            w->focus(k_popover);
        }
    }
    void hide_popover() override {
        if (auto w = companion::installed_windows())
            w->hide(k_popover);
    }
    void dock(bool docked) override { m_app.emit("wemi://dock", docked, k_popover); }
    void dropped(const Held& held) override {
        m_app.emit("wemi://dropped", cmd::Json{{"token", held.token}, {"name", held.name}}, k_popover);
    }
    void intent(const cmd::Json& intent) override { m_app.emit("wemi://intent", intent, k_main); }
    void show_main() override { companion::show_main(m_app); }
    void file(const std::string& path, std::optional<std::string> unit) override {
        // Copies can be large: they run on the blocking pool, and only the outcome comes back.
        App& app = m_app;
        // The task may run after this call has returned, so it owns its copies of the path and
        // unit and refers to the application, not to this host.
        app.spawn_blocking([&app, path, unit = std::move(unit)] {
            auto root = settings::vault_root(app);
            if (!root) {
                filed(app, util::err("Choose a notes folder in Settings first"));
                return;
            }
            // The view points into the task's own unit, which lives until file_into returns.
            filed(app, file_into(*root, unit ? std::optional<std::string_view>(*unit) : std::nullopt, path));
        });
    }
    void popover_under(double x, double y, double w, double h) override {
        companion::popover_under(m_app, x, y, w, h);
    }
    void home_changed() override { m_app.emit("wemi://home", to_json(status(m_app)), k_main); }
    void said(const std::string& text, bool bad) override {
        m_app.emit("wemi://said", cmd::Json{{"bad", bad}, {"text", text}}, k_popover);
    }

  private:
    App& m_app;
};

} // namespace

std::unique_ptr<Host> make_host(App& app) { return std::make_unique<AppHost>(app); }

void OrbPanel::apply() {
    const Prefs p = m_host->prefs();
    // The orb is also shown for the notch home, because this panel draws no card of its own.
    m_host->set_orb(p.home == Home::Orb || p.home == Home::Notch);
}

bool popover_drag(App& app, const DragEvent& event, double inner_width, double scale) {
    // Returning before any state is touched leaves the drag to the page.
    if (!with_shared([](const Shared& s) { return s.docked; }))
        return false;
    auto side_json = [](std::optional<DropSide> side) {
        return side ? cmd::Json(std::string(to_string(*side))) : cmd::Json(nullptr);
    };
    switch (event.kind) {
    case DragKind::Enter:
    case DragKind::Over: {
        const DropSide side = popover_side(inner_width, scale, event.x, can_ask());
        // Storing the new side and fetching the old one in a single step lets repeated Over events
        // on one side stay silent; the first always differs, as no side was stored.
        const auto before = with_shared([&](Shared& s) { return std::exchange(s.drag, side); });
        if (before != side)
            app.emit("wemi://drag", side_json(side), k_popover);
        break;
    }
    case DragKind::Leave: {
        const auto before = with_shared([](Shared& s) { return std::exchange(s.drag, std::nullopt); });
        // Without a stored side the page was shown nothing that needs clearing.
        if (before)
            app.emit("wemi://drag", nullptr, k_popover);
        break;
    }
    case DragKind::Drop: {
        // Worked out from the drop's own position, so a drop is placed correctly even if the last
        // Over was elsewhere.
        const DropSide side = popover_side(inner_width, scale, event.x, can_ask());
        // The stored side and the page's highlight are cleared before the files are handed on, so
        // the next drag starts from no side.
        with_shared([](Shared& s) { s.drag.reset(); });
        app.emit("wemi://drag", nullptr, k_popover);
        drop_paths(app, event.paths, side);
        break;
    }
    }
    return true;
}

} // namespace notch::gtk
