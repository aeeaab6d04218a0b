/*
 * Turns stored settings into preferences and a reported placement, and carries requests from
 * commands and other callers to the card's panel. Data for the card goes into the shared record
 * under its lock first; a step posted to the main thread then tells the panel to act on it. Steps
 * with their own payload, such as dropped paths or a filing outcome, carry it in the closure
 * instead. The panel slot has a separate lock from the record, and neither is held while a step is
 * posted or run.
 */
#include "notch.h"

#include "app.h"
#include "companion.h"
#include "notch/drops.h"
#include "settings.h"

#include <utility>

namespace notch {
namespace {

util::Locked<std::shared_ptr<Panel>>& panel_slot() {
    static util::Locked<std::shared_ptr<Panel>> slot;
    return slot;
}

// Runs `step` on the installed panel, on the main thread. The panel is looked up there, so a step
// posted before installation finds whatever is installed by the time it runs.
template <typename F> void post_to_panel(App& app, F step) {
    app.post_main([step = std::move(step)]() mutable {
        // The pointer is copied out so that the slot is unlocked before the step runs, and so that
        // the panel stays alive through the step even if another is installed meanwhile.
        auto panel = panel_slot().with([](const std::shared_ptr<Panel>& p) { return p; });
        if (panel)
            step(*panel);
    });
}

} // namespace

std::string_view to_string(Home home) {
    switch (home) {
    case Home::Notch:
        return "notch";
    case Home::Orb:
        return "orb";
    case Home::Menubar:
        return "menubar";
    }
    return "notch";
}

std::string_view to_string(Placement placement) {
    switch (placement) {
    case Placement::Notch:
        return "notch";
    case Placement::Pill:
        return "pill";
    case Placement::Orb:
        return "orb";
    case Placement::Nothing:
        return "nothing";
    }
    return "nothing";
}

// Unrecognised values fall back instead of failing. Without a known wemi_home the older-style
// floating_orb switch decides: "on" gives the notch, anything else the menu bar. Peek is on unless
// the setting says "click", while sneak is off unless it says "on", which differs from the default
// in Prefs.
Prefs prefs_from(const settings::Settings& s) {
    Prefs p;
    if (s.wemi_home == "orb")
        p.home = Home::Orb;
    else if (s.wemi_home == "menubar")
        p.home = Home::Menubar;
    else if (s.wemi_home == "notch")
        p.home = Home::Notch;
    else
        p.home = s.floating_orb == "on" ? Home::Notch : Home::Menubar;
    if (s.wemi_no_notch == "pill")
        p.no_notch = NoNotch::Pill;
    else if (s.wemi_no_notch == "orb")
        p.no_notch = NoNotch::Orb;
    else
        p.no_notch = NoNotch::Nothing;
    p.peek = s.wemi_peek != "click";
    p.sneak = s.wemi_sneak == "on";
    return p;
}

Prefs read_prefs(const App& app) {
    return prefs_from(settings::load(app));
}

cmd::Json to_json(const NotchStatus& s) {
    return cmd::Json{{"home", to_string(s.home)},
                     {"placement", to_string(s.placement)},
                     {"notch", s.notch},
                     {"offer", s.offer},
                     {"docked", s.docked}};
}

// With nothing pending, the line already seen stays in place; fresh is cleared either way.
void Shared::see() {
    if (said)
        seen = std::exchange(said, std::nullopt);
    fresh = false;
}

util::Locked<Shared>& shared_record() {
    // One record for the life of the process. std::mutex is never poisoned: a holder that threw has
    // released it on the way out, and the next holder carries on with the record as it was left.
    static util::Locked<Shared> record;
    return record;
}

// Replaces an earlier panel. If the slot held its last reference, that panel is destroyed during
// the assignment, inside the lock, so a panel's destructor must not use the slot.
void install_panel(std::shared_ptr<Panel> panel) {
    panel_slot().with([&](std::shared_ptr<Panel>& p) { p = std::move(panel); });
}

void publish(App& app, NotchContent content) {
    // Cleaning happens before the lock is taken, which keeps the hold down to a single move. The
    // content is stored before the refresh is posted, so the refresh finds this snapshot or a
    // later one.
    NotchContent clean = sanitise(std::move(content));
    with_shared([&](Shared& s) { s.content = std::move(clean); });
    post_to_panel(app, [](Panel& p) { p.refresh(); });
}

void apply(App& app) {
    post_to_panel(app, [](Panel& p) { p.apply(); });
}

void toggle(App& app) {
    post_to_panel(app, [](Panel& p) { p.input(Input::shortcut()); });
}

void body_closed(App& app, bool by_student) {
    post_to_panel(app, [by_student](Panel& p) { p.closed(by_student); });
}

void drop_paths(App& app, std::vector<std::string> paths, DropSide side) {
    post_to_panel(app, [paths = std::move(paths), side](Panel& p) { p.popover_drop(paths, side); });
}

void filed(App& app, util::Result<std::string> outcome) {
    post_to_panel(app, [outcome = std::move(outcome)](Panel& p) { p.filed(outcome); });
}

// Works out the placement from the settings and the recorded notch flag, not from the placement
// stored in the record. A temporary hide is not considered, so a card hidden for a while is still
// reported where it lives.
NotchStatus status(const App& app) {
    const settings::Settings stored = settings::load(app);
    const Prefs prefs = prefs_from(stored);
    NotchStatus out;
    out.home = prefs.home;
    with_shared([&](const Shared& s) {
        out.notch = s.notch;
        out.docked = s.docked;
    });
    const bool offer_open = companion::load_state(app).offer;
    const std::string& raw = stored.wemi_home;
    if (prefs.home == Home::Orb && offer_open) {
        out.placement = Placement::Orb;
        out.offer = out.notch && raw != "orb" && raw != "notch" && raw != "menubar";
        return out;
    }
    out.offer = false;
    switch (prefs.home) {
    case Home::Orb:
        out.placement = Placement::Orb;
        break;
    case Home::Menubar:
        out.placement = Placement::Nothing;
        break;
    case Home::Notch:
        // The no_notch preference counts only when no notch is recorded: with home "notch" and
        // no_notch "pill", a recorded notch gives Notch and its absence gives Pill.
        if (out.notch)
            out.placement = Placement::Notch;
        else if (prefs.no_notch == NoNotch::Pill)
            out.placement = Placement::Pill;
        else if (prefs.no_notch == NoNotch::Orb)
            out.placement = Placement::Orb;
        else
            out.placement = Placement::Nothing;
        break;
    }
    return out;
}

void said(App& app, std::string_view text) {
    std::string line = plain(text);
    const bool shown = with_shared([&](Shared& s) {
        // A placement that has not been set yet also differs from Notch, so a line said before the
        // card is placed is dropped, not queued.
        if (s.placement != Placement::Notch)
            return false;
        s.fresh = true;
        // Copied, not moved, because the same line is posted to the panel after the lock is
        // released.
        s.said = line;
        return true;
    });
    if (shown)
        post_to_panel(app, [line = std::move(line)](Panel& p) { p.input(Input::said(line)); });
}

void register_commands(cmd::Table& table) {
    using cmd::Args;
    using cmd::Mode;
    table.add("wemi_notch_publish", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto content = TRY(a.req<NotchContent>("content"));
        // The label is the one the shell gave the calling web view; a page cannot choose it.
        if (a.caller() != "main")
            return cmd::fail("Only Tuvora's main window can update the notch");
        publish(a.app(), std::move(content));
        return cmd::ok();
    });
    table.add("wemi_notch_status", Mode::Sync,
              [](const Args& a) { return cmd::ok(to_json(status(a.app()))); });
    table.add("wemi_home_offer", Mode::Sync, [](const Args& a) {
        // The offer is spent before the step is posted, so the panel cannot re-place the card
        // ahead of that change.
        companion::spend_offer(a.app());
        apply(a.app());
        return cmd::ok();
    });
    table.add("wemi_apply_home", Mode::Sync, [](const Args& a) {
        apply(a.app());
        return cmd::ok();
    });
    // The read runs on a worker, never on the thread that delivers calls.
    table.add("wemi_notch_drop_take", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto token = TRY(a.req<std::string>("token"));
        // Taking a file passes the caller's label along with the token, whereas forgetting one
        // goes by the token alone.
        auto bytes = TRY(take(token, a.caller()));
        return cmd::ok_bytes(std::move(bytes));
    });
    table.add("wemi_notch_drop_forget", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto token = TRY(a.req<std::string>("token"));
        forget(token);
        return cmd::ok();
    });
}

} // namespace notch
