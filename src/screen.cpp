/*
 * Turns one pointer pick into base64 PNG text in a straight line: pick a point, find the window
 * there, grab its pixels, encode them and cap the text. A step that fails or finds nothing ends
 * the run early, and a guard object restores a hidden popover on each way out. Two commands report
 * screen access and a third runs the capture, all sharing one Deps.
 */
#include "screen.h"

namespace screen {

namespace {

// Brings the popover back on every way out of a pick.
class ShowAgain {
  public:
    // When hide is unset or answers false, m_hidden stays false and the destructor leaves the
    // popover alone.
    explicit ShowAgain(Popover& p) : m_p(p), m_hidden(p.hide && p.hide()) {}
    ~ShowAgain() {
        if (m_hidden && m_p.show_and_focus)
            m_p.show_and_focus();
    }
    ShowAgain(const ShowAgain&) = delete;
    ShowAgain& operator=(const ShowAgain&) = delete;

  private:
    Popover& m_p;
    bool m_hidden;
};

} // namespace

util::Result<std::string> capture(Deps& deps) {
    if (!deps.windows->screen_access())
        return util::err(point::k_wayland);
    // Lives until the function returns, so the popover stays away through the grab as well as the
    // pick.
    ShowAgain again(deps.popover);
    auto picker = deps.picker();
    auto at = picker->pick();
    if (!at.ok())
        return std::move(at).take_error();
    if (!at.value())
        return util::err(k_none_picked);
    auto hit = deps.windows->window_at(at.value()->x, at.value()->y);
    if (!hit)
        return util::err(k_none_picked);
    auto pixels = deps.windows->grab(*hit);
    if (!pixels.ok())
        return std::move(pixels).take_error();
    auto png = point::image::png(pixels.value(), point::k_longest_side);
    if (!png.ok())
        return std::move(png).take_error();
    if (png.value().empty())
        return util::err(k_none_picked);
    return point::base64_capped(png.value(), k_png_cap);
}

void register_commands(cmd::Table& table, std::shared_ptr<Deps> deps) {
    table.add("wemi_screen_status", cmd::Mode::Sync,
              [deps](const cmd::Args&) { return cmd::ok(deps->windows->screen_access()); });
    // X11 has no permission to ask for: the answer is whether looking is possible at all.
    table.add("wemi_screen_request", cmd::Mode::Sync,
              [deps](const cmd::Args&) { return cmd::ok(deps->windows->screen_access()); });
    table.add("wemi_screen_capture", cmd::Mode::Blocking, [deps](const cmd::Args&) -> cmd::Outcome {
        auto r = capture(*deps);
        if (!r.ok())
            return cmd::fail(r.error());
        return cmd::ok(std::move(r).value());
    });
}

} // namespace screen
