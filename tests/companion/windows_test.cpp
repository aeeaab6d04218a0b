/*
 * Checks where the orb and the popover go, which window operations each command, window event and
 * tray item causes, and what the notch host passes on to the pages. Geometry is tested with plain
 * numbers. The rest runs against a fake window set and a recording panel, and the tests compare
 * the logged operations, positions, emitted events and saved state. The windows, the panel, the
 * notch's shared state, the quitting flag and the tray flag are all process-wide, so such tests
 * keep a Fixture alive, which sets them up and puts them back.
 */
#include "companion/windows.h"

#include "lifecycle.h"
#include "notch.h"
#include "notch/host.h"
#include "settings.h"
#include "support/scratch.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using companion::Area;
using companion::OrbEdge;
using companion::OrbSpot;
using companion::Point;

namespace {

// The companion windows as plain records; every operation is logged as "<op> <label>".
struct FakeWindows final : companion::Windows {
    struct Win {
        bool visible = false;
        // An empty value stands for a window whose position cannot be read, which the orb drop
        // test relies on.
        std::optional<Point> at = Point{};
        Area area{0, 0, 1280, 800};
    };
    // The transparent std::less<> lets find() take a string_view without building a string. Map
    // entries keep their address when others are added, so tests may hold a reference to one
    // window.
    std::map<std::string, Win, std::less<>> wins;
    std::vector<std::string> ops;

    Win* find(std::string_view label) {
        auto it = wins.find(label);
        return it == wins.end() ? nullptr : &it->second;
    }
    const Win* find(std::string_view label) const {
        auto it = wins.find(label);
        return it == wins.end() ? nullptr : &it->second;
    }
    // Only operations that act on a window are logged. The reading methods add nothing, so a test
    // can expect an empty list when no window was touched.
    void log(std::string_view op, std::string_view label) { ops.push_back(std::string(op) + " " + std::string(label)); }

    bool exists(std::string_view label) const override { return find(label) != nullptr; }
    bool visible(std::string_view label) const override { return find(label) && find(label)->visible; }
    // Logged even when the label is unknown, so a call to a window that is not there still shows
    // in `ops`.
    void show(std::string_view label) override {
        log("show", label);
        if (auto* w = find(label))
            w->visible = true;
    }
    void hide(std::string_view label) override {
        log("hide", label);
        if (auto* w = find(label))
            w->visible = false;
    }
    void focus(std::string_view label) override { log("focus", label); }
    void unminimise(std::string_view label) override { log("unminimise", label); }
    // The log line has no coordinates; tests read them from the window's `at`.
    void move(std::string_view label, Point at) override {
        log("move", label);
        if (auto* w = find(label))
            w->at = at;
    }
    std::optional<Point> position(std::string_view label) const override {
        auto* w = find(label);
        return w ? w->at : std::nullopt;
    }
    // An unknown window still gets a usable area, so the geometry has something to work with.
    Area work_area(std::string_view label) const override {
        auto* w = find(label);
        return w ? w->area : companion::k_fallback_area;
    }
};

struct Fixture {
    Scratch scratch;
    TestApp app;
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();

    Fixture() {
        app.p = scratch.paths();
        // All three windows start hidden, at the default point and with the default area. A test
        // that needs a visible orb or another screen changes the entry itself.
        for (auto label : {companion::k_main, companion::k_orb, companion::k_popover})
            windows->wins[std::string(label)] = {};
        companion::install_windows(windows);
        notch::with_shared([](notch::Shared& s) { s = notch::Shared{}; });
        companion::QUITTING.store(false);
        companion::set_tray_shown(true);
    }
    // Takes this test's windows and panel out of the global slots, so that a later test does not
    // reach them. It also covers panels that a test installed itself and did not remove.
    ~Fixture() {
        companion::install_windows(nullptr);
        notch::install_panel(nullptr);
        notch::with_shared([](notch::Shared& s) { s = notch::Shared{}; });
        companion::QUITTING.store(false);
        companion::set_tray_shown(false);
    }
};

// Records what reaches the card.
struct RecordingPanel final : notch::Panel {
    std::vector<std::string> steps;
    void refresh() override { steps.push_back("refresh"); }
    void apply() override { steps.push_back("apply"); }
    // Only the shortcut is told apart, since that is the input these tests look for; other kinds
    // are recorded as plain "input".
    void input(const notch::Input& in) override {
        steps.push_back(in.kind == notch::InputKind::Shortcut ? "shortcut" : "input");
    }
    // Keeps apart the two ways the popover can close, because the card is told which one it was.
    void closed(bool by_student) override { steps.push_back(by_student ? "closed by student" : "closed on blur"); }
    void filed(const util::Result<std::string>& outcome) override {
        steps.push_back(outcome.ok() ? "filed " + outcome.value() : "not filed: " + outcome.error());
    }
    void popover_drop(const std::vector<std::string>& paths, notch::DropSide side) override {
        steps.push_back("drop " + std::to_string(paths.size()) + " " + std::string(notch::to_string(side)));
    }
};

} // namespace

// The numbers imply a popover of 360 by 520, a gap of 8 to its anchor and a side margin of 12. For
// the first case x = 500 + 36 - 180 = 356 and y = 100 + 72 + 8 = 180. Above the orb near the
// bottom, y = 800 - 8 - 520 = 272. Without room on either side the popover ends flush with the
// area's bottom: 105 + 520 = 625.
TEST(CompanionWindows, AnchorsThePopoverUnderOrOverItsAnchor) {
    const Area screen{0, 25, 1440, 875};
    struct Case {
        const char* name;
        Area area;
        double ax, ay, aw, ah;
        Point expected;
    };
    const Case cases[] = {
        {"centred under the anchor", screen, 500, 100, 72, 72, {356, 180}},
        {"the top-right corner, clamped to a margin from the right", screen, 1428, 25, 0, 0, {1068, 33}},
        {"a margin from the left edge", screen, 0, 100, 72, 72, {12, 180}},
        {"above an orb near the bottom when there is room", screen, 700, 800, 72, 72, {556, 272}},
        {"below and clamped to the bottom without room above", {0, 25, 1440, 600}, 700, 300, 72, 72, {556, 105}},
        {"a narrow work area: a margin from its left edge", {100, 0, 300, 900}, 150, 10, 72, 72, {112, 90}},
        {"an offset screen", {1440, 0, 1280, 800}, 2000, 0, 72, 72, {1856, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(companion::anchor(c.area, c.ax, c.ay, c.aw, c.ah), c.expected);
    }
}

// The orb is 72 wide and keeps 12 from the edges, so in the 1000 by 800 area x runs from 12 to 916
// and y from 12 to 716. The side is chosen by the orb's centre, and the ratio is its place along
// that side's range: at x 100 on the top, (100 - 12) / 904. Where the range is empty, as with a
// height of 84, the ratio is 0, so nothing is divided by it.
TEST(CompanionWindows, SnapsADroppedOrbToTheNearestSideButNeverTheBottom) {
    const Area area{0, 0, 1000, 800};
    struct Case {
        const char* name;
        Area area;
        Point orb;
        companion::Snap expected;
    };
    const Case cases[] = {
        // Centre (136, 136): as far from the top as from the left.
        {"top and left tie: top", area, {100, 100}, {{OrbEdge::Top, 100.0 / 904 - 12.0 / 904}, {100, 12}}},
        // Centre (500, 600): equally far from left and right, farther from the top.
        {"left and right tie: left", area, {464, 564}, {{OrbEdge::Left, (564.0 - 12) / 704}, {12, 564}}},
        {"low in the middle goes to the nearer side", area, {600, 700}, {{OrbEdge::Right, (700.0 - 12) / 704}, {916, 700}}},
        {"past the bottom is clamped on the side", area, {20, 900}, {{OrbEdge::Left, 1}, {12, 716}}},
        {"a side with no range gives ratio 0", {0, 0, 1000, 84}, {20, 60}, {{OrbEdge::Left, 0}, {12, 12}}},
        {"a top with no range gives ratio 0", {0, 0, 84, 800}, {0, 0}, {{OrbEdge::Top, 0}, {12, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = companion::snap(c.area, c.orb);
        EXPECT_EQ(got.spot.edge, c.expected.spot.edge);
        // The ratio comes from a division, so it is compared with a tolerance; the position must
        // match exactly.
        EXPECT_NEAR(got.spot.ratio, c.expected.spot.ratio, 1e-9);
        EXPECT_EQ(got.at, c.expected.at);
    }
}

// The reverse of snap(): the ratio is spread over the side's range. Here y runs from 25 + 12 = 37
// to 900 - 72 - 12 = 816, and the right side puts x at 1440 - 84 = 1356. On the top, 0.5 gives 12
// + 0.5 * 1344 = 684. Ratios outside 0 to 1 are clamped, so 7 acts as 1 and -1 as 0.
TEST(CompanionWindows, PlacesTheOrbFromItsSpot) {
    const Area area{0, 25, 1440, 875};
    struct Case {
        OrbSpot spot;
        Point expected;
    };
    const Case cases[] = {
        {{OrbEdge::Right, 0.72}, {1356, 37 + 0.72 * (816 - 37)}},
        {{OrbEdge::Left, 0}, {12, 37}},
        {{OrbEdge::Top, 0.5}, {684, 37}},
        {{OrbEdge::Right, 7}, {1356, 816}},
        {{OrbEdge::Left, -1}, {12, 37}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(companion::to_string(c.spot.edge)) + " " + std::to_string(c.spot.ratio));
        const Point got = companion::place(area, c.spot);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9);
        EXPECT_NEAR(got.y, c.expected.y, 1e-9);
    }
    // A spot a drop remembered puts the orb back where it snapped.
    const auto snapped = companion::snap(area, {1300, 400});
    EXPECT_EQ(snapped.spot.edge, OrbEdge::Right);
    const Point back = companion::place(area, snapped.spot);
    EXPECT_NEAR(back.x, 1356, 1e-9);
    EXPECT_NEAR(back.y, 400, 1e-9);
}

// A known visible area is taken as it is. With only the screen known, 25 is cut from its top, so y
// becomes 25 and the height 800 - 25 = 775. With neither, the fixed area is used.
TEST(CompanionWindows, FallsBackFromTheVisibleAreaToTheScreenToAFixedArea) {
    const Area screen{1440, 0, 1280, 800};
    EXPECT_EQ(companion::work_area_from(screen, Area{1440, 27, 1280, 773}), (Area{1440, 27, 1280, 773}));
    EXPECT_EQ(companion::work_area_from(screen, std::nullopt), (Area{1440, 25, 1280, 775}));
    EXPECT_EQ(companion::work_area_from(std::nullopt, std::nullopt), (Area{0, 25, 1440, 875}));
}

// Any trace of an earlier install keeps the orb as home and opens the offer; an empty folder gets
// the notch and no offer. An older wemi.json without a home is such a trace as well.
TEST(CompanionWindows, FirstPlacementDependsOnWhatAnEarlierInstallLeft) {
    struct Case {
        const char* name;
        const char* file;     // written before, or null
        const char* contents;
        std::optional<std::string> home;
        bool offer;
    };
    const Case cases[] = {
        {"an empty data folder starts in the notch", nullptr, nullptr, "notch", false},
        {"an earlier settings file keeps the orb", "settings.json", "{}", "orb", true},
        {"an earlier onboarding record keeps the orb", "onboarding.json", "{}", "orb", true},
        {"an older state without a home keeps the orb", "wemi.json", R"({"seeded": true})", "orb", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        if (c.file)
            scratch.write(c.file, c.contents);
        companion::first_placement(scratch.paths());
        const auto state = companion::load_state(scratch.paths());
        EXPECT_EQ(state.home, c.home);
        EXPECT_EQ(state.offer, c.offer);
    }
    // A state that has a home is not written again.
    Scratch scratch;
    // The uneven spacing is deliberate: a save would write the file in its own layout, so
    // identical bytes show that no save took place.
    const std::string placed = "{\n  \"home\":   \"orb\"\n}";
    scratch.write("wemi.json", placed);
    companion::first_placement(scratch.paths());
    EXPECT_EQ(scratch.read("wemi.json"), placed);
}

TEST(CompanionWindows, TogglesThePopoverUnderTheOrbOrAtTheTopRight) {
    Fixture f;
    auto& w = *f.windows;
    // The default area is replaced by one that starts at y 25, so the expected points match those
    // in the anchor test.
    w.wins["wemi-popover"].area = {0, 25, 1440, 875};
    companion::toggle_popover(f.app);
    // The move comes before the show, so the popover does not appear at its old place first. The
    // orb is hidden here, so the top-right corner serves as the anchor.
    EXPECT_EQ(w.ops, (std::vector<std::string>{"move wemi-popover", "show wemi-popover", "focus wemi-popover"}));
    EXPECT_EQ(w.wins["wemi-popover"].at, (Point{1068, 33}));

    w.ops.clear();
    companion::toggle_popover(f.app);
    EXPECT_EQ(w.ops, (std::vector<std::string>{"hide wemi-popover"}));

    // Under the visible orb.
    w.wins["wemi-orb"] = {true, Point{1356, 600}, {0, 25, 1440, 875}};
    companion::toggle_popover(f.app);
    // Below the orb there is no room, since 600 + 72 + 8 + 520 is past 900, so the popover goes
    // above it: 600 - 8 - 520 = 72. Its x is clamped to 1440 - 360 - 12 = 1068.
    EXPECT_EQ(w.wins["wemi-popover"].at, (Point{1068, 72}));

    // With the card live, the toggle goes to the card and no window is touched.
    RecordingPanel* panel = nullptr;
    {
        auto p = std::make_shared<RecordingPanel>();
        // The plain pointer stays valid after this block because the installed panel is held until
        // the Fixture removes it.
        panel = p.get();
        notch::install_panel(p);
    }
    notch::with_shared([](notch::Shared& s) { s.live = true; });
    w.ops.clear();
    companion::toggle_popover(f.app);
    companion::toggle_popover(f.app);
    EXPECT_TRUE(w.ops.empty());
    // Each toggle is passed on as one shortcut; whether that opens or closes the card is not
    // decided on this side.
    EXPECT_EQ(panel->steps, (std::vector<std::string>{"shortcut", "shortcut"}));
}

TEST(CompanionWindows, OrbCommandsMoveItSnapItAndRememberTheSpot) {
    Fixture f;
    cmd::Table table;
    companion::register_window_commands(table);
    auto& orb = f.windows->wins["wemi-orb"];
    orb = {true, Point{600, 300}, {0, 0, 1000, 800}};
    ASSERT_TRUE(call(table, f.app, "wemi_orb_drag", {{"dx", 300}, {"dy", -20.5}}, "wemi-orb").ok());
    // The drag adds to the current position: 600 + 300 = 900 and 300 - 20.5 = 279.5. It does not
    // snap; that is left to the drop.
    EXPECT_EQ(orb.at, (Point{900, 279.5}));
    ASSERT_TRUE(call(table, f.app, "wemi_orb_drop", cmd::Json::object(), "wemi-orb").ok());
    // The centre is nearest the right side, so x becomes 1000 - 72 - 12 = 916 and y stays. The
    // spot is saved as a side and a ratio, not as coordinates.
    EXPECT_EQ(orb.at, (Point{916, 279.5}));
    const auto spot = companion::load_state(f.app).spot;
    EXPECT_EQ(spot.edge, OrbEdge::Right);
    EXPECT_NEAR(spot.ratio, (279.5 - 12) / 704, 1e-9);

    // Showing the orb again puts it at the remembered spot.
    orb.at = Point{0, 0};
    companion::apply_orb_enabled(f.app, true);
    EXPECT_NEAR(orb.at->x, 916, 1e-9);
    EXPECT_NEAR(orb.at->y, 279.5, 1e-9);
    EXPECT_TRUE(orb.visible);
    companion::apply_orb_enabled(f.app, false);
    EXPECT_FALSE(orb.visible);

    // Without a position to read, a drop remembers nothing.
    Scratch other;
    // A fresh data folder, because the first one already holds the wemi.json that the earlier drop
    // saved.
    f.app.p = other.paths();
    orb.at = std::nullopt;
    ASSERT_TRUE(call(table, f.app, "wemi_orb_drop", cmd::Json::object(), "wemi-orb").ok());
    EXPECT_FALSE(std::filesystem::exists(other.data("wemi.json")));
}

// Closing main has three outcomes. Normally it is hidden and the close refused. With the quitting
// flag set, the close goes ahead. With no tray to bring the window back, the close is refused but
// an exit is asked for, and the flag stays off. The Quit item both sets the flag and asks for the
// exit.
TEST(CompanionWindows, WindowEventsAndTheTrayMenu) {
    struct Case {
        const char* name;
        bool quitting;
        bool tray;
        bool docked;
        std::string label;
        std::string action; // "close", "blur", or a menu id
        bool close_goes_ahead;
        std::vector<std::string> ops;
        std::vector<std::string> card;
        bool exit_requested;
        bool quitting_after;
    };
    const Case cases[] = {
        {"closing main hides it", false, true, false, "main", "close", false, {"hide main"}, {}, false, false},
        {"closing main while quitting goes ahead", true, true, false, "main", "close", true, {}, {}, false, true},
        {"with no tray host closing main asks to quit", false, false, false, "main", "close", false, {}, {}, true, false},
        {"other windows close", false, true, false, "wemi-orb", "close", true, {}, {}, false, false},
        {"the popover hides on blur", false, true, false, "wemi-popover", "blur", true, {"hide wemi-popover"}, {}, false, false},
        {"a docked popover's blur goes to the card", false, true, true, "wemi-popover", "blur", true, {}, {"closed on blur"}, false, false},
        {"main's blur does nothing", false, true, false, "main", "blur", true, {}, {}, false, false},
        {"Open Tuvora", false, true, false, "", "wemi-open", true, {"show main", "unminimise main", "focus main"}, {}, false, false},
        {"Open Wemi", false, true, false, "", "wemi-toggle", true,
         {"move wemi-popover", "show wemi-popover", "focus wemi-popover"}, {}, false, false},
        {"Quit Tuvora", false, true, false, "", "wemi-quit", true, {}, {}, true, true},
        {"an unknown item", false, true, false, "", "wemi-other", true, {}, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct ExitApp : TestApp {
            std::vector<int> exits;
            // A request without a code is recorded as 0, so `exits` shows how often an exit was
            // asked for but not whether a code was given.
            void request_exit(std::optional<int> code) override { exits.push_back(code.value_or(0)); }
        };
        Fixture f;
        ExitApp app;
        app.p = f.scratch.paths();
        auto panel = std::make_shared<RecordingPanel>();
        notch::install_panel(panel);
        companion::QUITTING.store(c.quitting);
        companion::set_tray_shown(c.tray);
        notch::with_shared([&](notch::Shared& s) { s.docked = c.docked; });
        // Stays true for blur and menu cases, which have no close to refuse; their table rows
        // therefore say true.
        bool goes_ahead = true;
        if (c.action == "close")
            goes_ahead = companion::on_close_requested(app, c.label);
        else if (c.action == "blur")
            companion::on_focus_out(app, c.label);
        else
            companion::on_menu(app, c.action);
        // Every case checks all five results, so an action that also does something it should not,
        // such as hiding a window while asking to exit, fails too.
        EXPECT_EQ(goes_ahead, c.close_goes_ahead);
        EXPECT_EQ(f.windows->ops, c.ops);
        EXPECT_EQ(panel->steps, c.card);
        EXPECT_EQ(app.exits, c.exit_requested ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(companion::QUITTING.load(), c.quitting_after);
    }
}

TEST(CompanionWindows, PopoverCloseAndShowMainCommands) {
    Fixture f;
    cmd::Table table;
    companion::register_window_commands(table);
    auto panel = std::make_shared<RecordingPanel>();
    notch::install_panel(panel);
    f.windows->wins["wemi-popover"].visible = true;
    // Undocked, the close command hides the window directly.
    ASSERT_TRUE(call(table, f.app, "wemi_popover_close", cmd::Json::object(), "wemi-popover").ok());
    ASSERT_TRUE(call(table, f.app, "wemi_show_main", cmd::Json::object(), "wemi-popover").ok());
    EXPECT_EQ(f.windows->ops, (std::vector<std::string>{"hide wemi-popover", "show main", "unminimise main", "focus main"}));
    notch::with_shared([](notch::Shared& s) { s.docked = true; });
    f.windows->ops.clear();
    ASSERT_TRUE(call(table, f.app, "wemi_popover_close", cmd::Json::object(), "wemi-popover").ok());
    EXPECT_TRUE(f.windows->ops.empty());
    // While docked, the card owns the popover: the command touches no window and reports a close
    // by the student, unlike the blur case above.
    EXPECT_EQ(panel->steps, (std::vector<std::string>{"closed by student"}));
    // Without windows every command still answers null.
    companion::install_windows(nullptr);
    // These commands go to windows that no longer exist, and they must still succeed.
    for (const char* name : {"wemi_popover_toggle", "wemi_orb_drop", "wemi_show_main"})
        EXPECT_TRUE(call(table, f.app, name, cmd::Json::object(), "wemi-orb").ok()) << name;
}

// Runs each host operation on its own and expects exactly one event, with its name, target window
// and payload. The payloads are compared as text, so the order of their keys matters as well.
TEST(NotchHost, EachOperationSendsOneEventToTheRightWindow) {
    Fixture f;
    auto host = notch::gtk::make_host(f.app);
    struct Case {
        const char* name;
        std::function<void(notch::gtk::Host&)> op;
        std::string event;
        std::string label;
        std::string payload;
    };
    const Case cases[] = {
        {"dock", [](auto& h) { h.dock(true); }, "wemi://dock", "wemi-popover", "true"},
        {"undock", [](auto& h) { h.dock(false); }, "wemi://dock", "wemi-popover", "false"},
        {"dropped", [](auto& h) { h.dropped({"0123456789abcdef01234567", "notes.pdf"}); }, "wemi://dropped",
         "wemi-popover", R"({"token":"0123456789abcdef01234567","name":"notes.pdf"})"},
        {"intent", [](auto& h) { h.intent({{"kind", "open"}, {"to", "/settings/wemi"}}); }, "wemi://intent", "main",
         R"({"kind":"open","to":"/settings/wemi"})"},
        {"said", [](auto& h) { h.said("Filed in Inbox", true); }, "wemi://said", "wemi-popover",
         R"({"bad":true,"text":"Filed in Inbox"})"},
        {"home changed", [](auto& h) { h.home_changed(); }, "wemi://home", "main",
         R"({"home":"notch","placement":"orb","notch":false,"offer":false,"docked":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case because all of them share one app and one host.
        f.app.emitted.clear();
        c.op(*host);
        ASSERT_EQ(f.app.emitted.size(), 1u);
        EXPECT_EQ(f.app.emitted[0].event, c.event);
        EXPECT_EQ(f.app.emitted[0].label, c.label);
        EXPECT_EQ(f.app.emitted[0].payload.dump(), c.payload);
    }
    // Window operations reach the popover and main.
    f.app.emitted.clear();
    host->show_popover();
    host->hide_popover();
    host->show_main();
    host->set_orb(true);
    // Showing the popover or main also gives it focus, and the orb is moved to its spot before it
    // is shown. None of these operations sends an event to a page.
    EXPECT_EQ(f.windows->ops,
              (std::vector<std::string>{"show wemi-popover", "focus wemi-popover", "hide wemi-popover", "show main",
                                        "unminimise main", "focus main", "move wemi-orb", "show wemi-orb"}));
    EXPECT_TRUE(f.app.emitted.empty());
    EXPECT_EQ(host->popover(), nullptr);
}

// The first call finds the popover visible and only hides it; the second shows it. Its place
// follows the anchor rules: x = 500 + 110 - 180 = 430 and y = 0 + 28 + 8 = 36.
TEST(NotchHost, PopoverUnderHidesAVisiblePopoverThenShowsItUnderTheRectangle) {
    Fixture f;
    auto host = notch::gtk::make_host(f.app);
    auto& pop = f.windows->wins["wemi-popover"];
    pop.visible = true;
    host->popover_under(500, 0, 220, 28);
    EXPECT_FALSE(pop.visible);
    host->popover_under(500, 0, 220, 28);
    EXPECT_TRUE(pop.visible);
    EXPECT_EQ(pop.at, (Point{430, 36}));
    EXPECT_EQ(f.windows->ops.back(), "focus wemi-popover");
}

// Filing runs as background work, and its outcome reaches the panel only once that work has run.
TEST(NotchHost, FilesDroppedFilesOffTheMainThreadAndReportsBack) {
    Fixture f;
    auto panel = std::make_shared<RecordingPanel>();
    notch::install_panel(panel);
    auto host = notch::gtk::make_host(f.app);
    f.scratch.write("dropped.txt", "hello");
    const std::string source = f.scratch.data("dropped.txt").string();

    // No notes folder at all: nothing is filed.
    f.app.p.documents.reset();
    // Guards the setup: if some notes folder were still found, the refusal expected below would
    // not come.
    ASSERT_FALSE(settings::vault_root(f.app));
    // Spawned work is kept back until drain(), so the test can show that file() itself returns
    // before anything is filed.
    f.app.hold_spawns = true;
    host->file(source, std::nullopt);
    EXPECT_TRUE(panel->steps.empty()); // the work waits on the blocking pool
    f.app.drain();
    EXPECT_EQ(panel->steps, (std::vector<std::string>{"not filed: Choose a notes folder in Settings first"}));

    f.app.p = f.scratch.paths();
    // A real folder named in the settings becomes the place to file into. The paths are set back
    // first, because the documents folder was removed above.
    const auto notes = f.scratch.paths().home / "notes";
    std::filesystem::create_directories(notes);
    f.scratch.write("settings.json", nlohmann::json{{"vaultPath", notes.string()}}.dump());
    panel->steps.clear();
    // The same source is filed twice, once without a course and once with one, to show the two
    // destinations: the Inbox and the folder for the course.
    host->file(source, std::nullopt);
    host->file(source, std::string("BIO101"));
    f.app.drain();
    ASSERT_EQ(panel->steps.size(), 2u);
    // Only the start is compared, since the test does not fix the rest of the path.
    EXPECT_EQ(panel->steps[0].rfind("filed Inbox/", 0), 0u) << panel->steps[0];
    EXPECT_EQ(panel->steps[1].rfind("filed BIO101", 0), 0u) << panel->steps[1];
}

// Only the "menubar" home keeps the orb hidden. With the home in the notch it is shown whatever
// `wemiNoNotch` says, and empty settings count as shown too.
TEST(NotchHost, TheOrbStandsInForTheCardWheneverWemiLivesInTheNotchOrTheOrb) {
    struct Case {
        const char* settings;
        bool shown;
    };
    const Case cases[] = {
        {"{}", true},
        {R"({"wemiHome":"notch","wemiNoNotch":"pill"})", true},
        {R"({"wemiHome":"notch","wemiNoNotch":"nothing"})", true},
        {R"({"wemiHome":"orb"})", true},
        {R"({"wemiHome":"menubar"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Fixture f;
        f.scratch.write("settings.json", c.settings);
        // Built after the settings are written, so both the host and apply() see this case's
        // values.
        notch::gtk::OrbPanel panel(notch::gtk::make_host(f.app));
        panel.apply();
        EXPECT_EQ(f.windows->wins["wemi-orb"].visible, c.shown);
    }
}

// With a width of 360 the halves meet at 180, so 170 still means "file" and 300 means "ask". An
// event goes out only when the side differs from the last one sent, and without asking both halves
// count as "file". A leave sends null only if a side was sent before, so a second leave is silent.
// A drop sends null in each docked case, even with no side before it, and then hands the files to
// the card.
TEST(NotchHost, DragsOverTheDockedPopoverTellThePageTheSideOnChangesOnly) {
    using notch::gtk::DragKind;
    struct Step {
        DragKind kind;
        double x;
    };
    struct Case {
        const char* name;
        bool docked;
        bool can_ask;
        std::vector<Step> steps;
        // These are dumped JSON, so a side appears with its quotes and the end of a drag as plain
        // null.
        std::vector<std::string> sent; // payloads of "wemi://drag", in order
        std::vector<std::string> card;
    };
    const Case cases[] = {
        {"back and forth in the left half", true, true,
         {{DragKind::Enter, 10}, {DragKind::Over, 50}, {DragKind::Over, 170}}, {"\"file\""}, {}},
        {"left to right with asking", true, true, {{DragKind::Enter, 10}, {DragKind::Over, 300}},
         {"\"file\"", "\"ask\""}, {}},
        {"left to right without asking", true, false, {{DragKind::Enter, 10}, {DragKind::Over, 300}},
         {"\"file\""}, {}},
        {"leaving", true, true, {{DragKind::Enter, 10}, {DragKind::Leave, 0}, {DragKind::Leave, 0}},
         {"\"file\"", "null"}, {}},
        {"a leave with nothing sent", true, true, {{DragKind::Leave, 0}}, {}, {}},
        {"a drop", true, true, {{DragKind::Over, 300}, {DragKind::Drop, 300}}, {"\"ask\"", "null"}, {"drop 1 ask"}},
        {"a drop on the left", true, true, {{DragKind::Drop, 20}}, {"null"}, {"drop 1 file"}},
        {"not docked", false, true, {{DragKind::Enter, 10}, {DragKind::Over, 300}, {DragKind::Drop, 300}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Fixture for each case, so a drag left unfinished by one case does not carry over
        // into the next through the shared state.
        Fixture f;
        auto panel = std::make_shared<RecordingPanel>();
        notch::install_panel(panel);
        notch::with_shared([&](notch::Shared& s) {
            s.docked = c.docked;
            s.content.ask = c.can_ask;
        });
        // The return value says whether the drag was taken. While undocked each step is declined,
        // and neither the page nor the card hears of it.
        for (const auto& step : c.steps)
            EXPECT_EQ(notch::gtk::popover_drag(f.app, {step.kind, step.x, {"/tmp/a.pdf"}}, 360, 1), c.docked);
        std::vector<std::string> sent;
        for (const auto& e : f.app.emitted) {
            EXPECT_EQ(e.event, "wemi://drag");
            EXPECT_EQ(e.label, "wemi-popover");
            sent.push_back(e.payload.dump());
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(panel->steps, c.card);
    }
}
