// The notch card's shared record, the persona settings that decide where Wemi lives, and the commands
// through which the main window publishes the card's content and the interface asks where Wemi is.
// The card itself (the panel that draws it) lives on the main thread; everything here reaches it only
// by posting a step there, after any lock is released.
#pragma once

#include "commands.h"
#include "notch/content.h"
#include "notch/geometry.h"
#include "notch/machine.h"
#include "notch/text.h"
#include "util/locked.h"
#include "util/result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class App;

namespace settings {
struct Settings;
}

namespace notch {

// Where Wemi lives, as the student chose it.
enum class Home : std::uint8_t { Notch = 0, Orb = 1, Menubar = 2 };
// What to show when Wemi lives in the notch but no screen has one.
enum class NoNotch : std::uint8_t { Nothing = 0, Pill = 1, Orb = 2 };
// Where the card actually is.
enum class Placement : std::uint8_t { Notch = 0, Pill = 1, Orb = 2, Nothing = 3 };

std::string_view to_string(Home home);
std::string_view to_string(Placement placement);

struct Prefs {
    Home home = Home::Notch;
    NoNotch no_notch = NoNotch::Nothing;
    bool peek = true;  // the card peeks when the pointer rests on it
    bool sneak = true; // said lines may appear on the card by themselves

    bool operator==(const Prefs&) const = default;
};

Prefs prefs_from(const settings::Settings& s);
// Read from the settings file on every call; never cached.
Prefs read_prefs(const App& app);

struct NotchStatus {
    Home home = Home::Notch;
    Placement placement = Placement::Nothing;
    bool notch = false;  // a screen with a camera notch is present
    bool offer = false;  // the offer to move Wemi into the notch is open
    bool docked = false; // the popover is docked under the open card

    bool operator==(const NotchStatus&) const = default;
};
cmd::Json to_json(const NotchStatus& s);

// A dropped file held for the interface behind a random token.
struct HeldFile {
    std::string name;
    std::string path;
};

// State shared by command bodies on any thread, the companion and the card on the main thread. Every
// holder keeps the lock only to read or update it, and never posts, emits or draws while holding it.
struct Shared {
    std::optional<std::int64_t> hidden_until;
    NotchContent content;
    std::optional<std::string> said; // a line waiting to be seen
    std::optional<std::string> seen; // the line the card shows after "New: "
    std::vector<std::pair<std::string, HeldFile>> held; // by token, oldest first
    bool peek = true;
    bool sneak = true;
    bool fresh = false;
    bool notch = false;
    bool docked = false;
    bool live = false;
    bool build_failed = false;
    std::optional<DropSide> drag;
    std::optional<Placement> placement;

    // The pending said line becomes the shown one.
    void see();
};

util::Locked<Shared>& shared_record();

template <typename F> decltype(auto) with_shared(F&& f) {
    return shared_record().with(std::forward<F>(f));
}

// The card's native panel. It lives on the main thread and these are called only there; until one is
// installed (a desktop without a card), the steps posted for it do nothing.
class Panel {
  public:
    virtual ~Panel() = default;
    virtual void refresh() = 0;                 // render from the current snapshot
    virtual void apply() = 0;                   // re-read the settings and place the card
    virtual void input(const Input& input) = 0; // one step of the card's machine
    // The docked popover's body was closed by the student (true) or lost the focus (false).
    virtual void closed(bool by_student) { (void)by_student; }
    // The outcome of filing a dropped file: the place it went, relative to the notes folder, or why not.
    virtual void filed(const util::Result<std::string>& outcome) { (void)outcome; }
    // Files dropped on the docked popover, on the given side.
    virtual void popover_drop(const std::vector<std::string>& paths, DropSide side) {
        (void)paths;
        (void)side;
    }
};
void install_panel(std::shared_ptr<Panel> panel);

// Cleans a snapshot, stores it and asks the card to render it.
void publish(App& app, NotchContent content);

// Asks the card to re-read the settings and place itself; returns at once.
void apply(App& app);

NotchStatus status(const App& app);

// The shortcut's toggle, handed to the card while it is live.
void toggle(App& app);
// The docked popover's body was closed by the student (true) or lost the focus (false).
void body_closed(App& app, bool by_student);
// Files dropped on the docked popover go to the card with the side they were dropped on.
void drop_paths(App& app, std::vector<std::string> paths, DropSide side);
// A filing outcome goes back to the card.
void filed(App& app, util::Result<std::string> outcome);

// Hands a line to the card; it shows only while the card sits in the notch.
void said(App& app, std::string_view text);

// wemi_notch_publish, wemi_notch_status, wemi_home_offer and wemi_apply_home.
void register_commands(cmd::Table& table);

} // namespace notch
