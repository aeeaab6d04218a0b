/*
 * Runs the notch commands through a command table, with a scratch folder for the settings and
 * state files and a recorder in place of the card. A call carries a caller label and JSON
 * arguments to its handler, which may change the shared record or a file and then tell the panel;
 * the tests compare the answer, what was stored and which panel calls followed. The shared record
 * and the installed panel outlive a single test, so Fixture resets both on the way in and takes
 * the panel out again at the end.
 */
#include "notch.h"

#include "companion.h"
#include "support/scratch.h"
#include "settings.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The card's panel as a recorder: what the commands asked of it, and what the shared record held at
// that moment (reading it also shows that no lock was held across the call).
struct RecordingPanel final : notch::Panel {
    std::vector<std::string> calls;
    // Holds one copy of the content per refresh, taken during the call. If the snapshot were
    // stored after the refresh, the old content would show up here.
    std::vector<notch::NotchContent> seen;

    void refresh() override {
        calls.push_back("refresh");
        seen.push_back(notch::with_shared([](const notch::Shared& s) { return s.content; }));
    }
    void apply() override { calls.push_back("apply"); }
    void input(const notch::Input& input) override { calls.push_back("input " + input.text); }
};

struct Fixture {
    // Declared first so that the folder exists before the constructor hands its paths to app, and
    // is destroyed after the members below it.
    Scratch dir;
    TestApp app;
    cmd::Table table;
    std::shared_ptr<RecordingPanel> panel = std::make_shared<RecordingPanel>();

    Fixture() {
        app.p = dir.paths();
        notch::register_commands(table);
        // The record belongs to the whole process, so a placement or an unread line left by an
        // earlier test would change the outcome here. Assigning a new Shared puts each field back
        // to its default.
        notch::with_shared([](notch::Shared& s) { s = notch::Shared{}; });
        notch::install_panel(panel);
    }
    // Without this the recorder would stay installed after its test has ended.
    ~Fixture() { notch::install_panel(nullptr); }

    CallResult call(const std::string& caller, const std::string& name,
                    cmd::Json args = cmd::Json::object()) {
        // The leading :: is needed: inside this member, a plain call would find the member itself
        // and hide the helper that runs the command.
        return ::call(table, app, name, std::move(args), caller);
    }

    notch::NotchContent stored() const {
        // The content is copied while the record is held, so the result remains valid afterwards
        // and does not follow later commands.
        return notch::with_shared([](const notch::Shared& s) { return s.content; });
    }
};

cmd::Json J(std::string_view text) {
    return cmd::Json::parse(text);
}

// All fields but ask need cleaning: spaces around the title, a unit in lower case, an end before
// the start, and an offset of 900 minutes, or 15 hours.
const char* k_snapshot =
    R"({"content":{"classes":[{"title":"  Lecture ","unit":"comp1511","start":5,"end":1}],
                             "tzOffsetMin":900,"ask":true}})";

} // namespace

TEST(NotchPublish, FromMainStoresTheCleanedSnapshotThenRefreshesTheCard) {
    Fixture f;
    auto r = f.call("main", "wemi_notch_publish", J(k_snapshot));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json(), nullptr);
    const notch::NotchContent c = f.stored();
    ASSERT_EQ(c.classes.size(), 1u);
    EXPECT_EQ(c.classes[0].title, "Lecture");
    // The lower-case unit is dropped, not turned into capitals. Numbers are moved to the nearest
    // limit instead: the end 1 rises to the start 5, and 900 minutes become 840, the 14 hours of
    // UTC+14.
    EXPECT_EQ(c.classes[0].unit, std::nullopt);
    EXPECT_EQ(c.classes[0].end, 5);
    EXPECT_EQ(c.tz_offset_min, 840);
    EXPECT_TRUE(c.ask);
    EXPECT_EQ(f.panel->calls, std::vector<std::string>{"refresh"});
    ASSERT_EQ(f.panel->seen.size(), 1u);
    // Equal content at the moment of the refresh shows that the cleaned snapshot was stored first.
    EXPECT_EQ(f.panel->seen[0], c);
}

TEST(NotchPublish, CallersAndArgumentsAreCheckedBeforeAnythingChanges) {
    struct Case {
        const char* name;
        std::string caller;
        std::string args;
        std::string error;
    };
    // The argument is read before the caller is judged, so a bad snapshot from the popover gets
    // the argument error and not the refusal. The label is the one the call arrives with, compared
    // by exact case: Main is refused, and a caller or label key in the JSON body changes nothing.
    // Argument errors name the path to the bad value, such as due[0].at.
    const Case cases[] = {
        {"the popover may not publish", "wemi-popover", k_snapshot,
         "Only Tuvora's main window can update the notch"},
        {"nor the orb", "wemi-orb", k_snapshot, "Only Tuvora's main window can update the notch"},
        {"labels are compared exactly", "Main", k_snapshot, "Only Tuvora's main window can update the notch"},
        {"a field of the page does not make a caller main", "wemi-popover",
         R"({"content":{},"caller":"main","label":"main"})",
         "Only Tuvora's main window can update the notch"},
        {"an unreadable snapshot fails as an argument, whoever sends it", "wemi-popover",
         R"({"content":{"ask":1}})",
         "invalid args `content` for command `wemi_notch_publish`: ask: invalid type: integer `1`, expected "
         "a boolean"},
        {"an unreadable snapshot from main keeps the previous one", "main",
         R"({"content":{"due":[{"at":0.5}]}})",
         "invalid args `content` for command `wemi_notch_publish`: due[0].at: invalid type: floating point "
         "`0.5`, "
         "expected i64"},
        {"a missing snapshot", "main", R"({})",
         "invalid args `content` for command `wemi_notch_publish`: command wemi_notch_publish missing "
         "required key "
         "content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A good publish first gives the record something to lose: KEEP1 must survive the failing
        // call. Its own refresh is then cleared, so an empty list means that the failing call made
        // none.
        ASSERT_TRUE(f.call("main", "wemi_notch_publish", J(R"({"content":{"unit":"KEEP1"}})")).ok());
        f.panel->calls.clear();
        auto r = f.call(c.caller, "wemi_notch_publish", J(c.args));
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(f.stored().unit, "KEEP1");
        EXPECT_TRUE(f.panel->calls.empty());
    }
}

TEST(NotchPublish, WithoutACardTheSnapshotIsStillKept) {
    Fixture f;
    notch::install_panel(nullptr);
    // The content may also come as an array read by position. The fourth element is the unit, and
    // the fields after it may be left out.
    ASSERT_TRUE(f.call("main", "wemi_notch_publish", J(R"({"content":[[],[],[],"COMP1511"]})")).ok());
    EXPECT_EQ(f.stored().unit, "COMP1511");
}

TEST(NotchStatusCommand, AnswersWhereWemiLives) {
    struct Case {
        const char* name;
        const char* settings; // nullptr: no settings file
        const char* state;    // nullptr: no wemi.json
        bool notch;           // a notched screen was found
        bool docked;
        std::string expected;
    };
    // Settings pick the home, and wemiNoNotch decides what stands in when no notched screen was
    // found. An unreadable file behaves like a missing one. The home and offer kept in wemi.json
    // do not show in these answers: auto with a stored orb still gives notch. On counts as off
    // because of its capital, so that row ends in the menu bar just as auto with floatingOrb off
    // does.
    const Case cases[] = {
        {"defaults: the notch, and no notch here shows the orb", nullptr, nullptr, false, false,
         R"({"home":"notch","placement":"orb","notch":false,"offer":false,"docked":false})"},
        {"an unreadable settings file counts as the defaults", "{broken", nullptr, false, false,
         R"({"home":"notch","placement":"orb","notch":false,"offer":false,"docked":false})"},
        {"no notch can show nothing", R"({"wemiNoNotch":"nothing"})", nullptr, false, false,
         R"({"home":"notch","placement":"nothing","notch":false,"offer":false,"docked":false})"},
        {"auto without the floating orb lives in the menu bar", R"({"wemiHome":"auto","floatingOrb":"off"})",
         nullptr, false, false,
         R"({"home":"menubar","placement":"nothing","notch":false,"offer":false,"docked":false})"},
        {"notch without a notch shows the pill", R"({"wemiHome":"notch","wemiNoNotch":"pill"})", nullptr,
         false, false, R"({"home":"notch","placement":"pill","notch":false,"offer":false,"docked":false})"},
        {"notch without a notch can fall back to the orb", R"({"wemiHome":" 'notch' ","wemiNoNotch":"orb"})",
         nullptr, false, false,
         R"({"home":"notch","placement":"orb","notch":false,"offer":false,"docked":false})"},
        {"a notched screen takes the card", R"({"wemiNoNotch":"pill"})", nullptr, true, true,
         R"({"home":"notch","placement":"notch","notch":true,"offer":false,"docked":true})"},
        {"the orb", R"({"wemiHome":"orb"})", nullptr, true, false,
         R"({"home":"orb","placement":"orb","notch":true,"offer":false,"docked":false})"},
        {"an explicit orb never shows the offer", R"({"wemiHome":"orb"})", R"({"offer":true})", true, false,
         R"({"home":"orb","placement":"orb","notch":true,"offer":false,"docked":false})"},
        {"the offer does not move a notch home", R"({"wemiHome":"auto"})", R"({"home":"orb","offer":true})",
         true, false, R"({"home":"notch","placement":"notch","notch":true,"offer":false,"docked":false})"},
        {"values are compared case-sensitively", R"({"wemiHome":"Orb","floatingOrb":"On"})", nullptr, false,
         false, R"({"home":"menubar","placement":"nothing","notch":false,"offer":false,"docked":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.settings)
            f.dir.write("settings.json", c.settings);
        if (c.state)
            f.dir.write("wemi.json", c.state);
        // These two come from the shared record, not from a file, so they are set by hand in place
        // of a search for screens.
        notch::with_shared([&](notch::Shared& s) {
            s.notch = c.notch;
            s.docked = c.docked;
        });
        auto r = f.call("wemi-popover", "wemi_notch_status");
        ASSERT_TRUE(r.ok()) << r.error();
        // Comparing the dumped text also fixes the order of the keys and shows that no other key
        // is sent.
        EXPECT_EQ(r.json().dump(), c.expected);
    }
}

TEST(NotchPrefs, ReadFreshFromTheSettings) {
    struct Case {
        const char* settings;
        notch::Prefs expected;
    };
    using notch::Home;
    using notch::NoNotch;
    const Case cases[] = {
        {"{}", {Home::Notch, NoNotch::Orb, true, true}},
        {R"({"wemiHome":"menubar","wemiNoNotch":"orb","wemiPeek":"click","wemiSneak":"off"})",
         {Home::Menubar, NoNotch::Orb, false, false}},
        {R"({"wemiHome":"notch","floatingOrb":"off","wemiNoNotch":"pill","wemiPeek":"hover"})",
         {Home::Notch, NoNotch::Pill, true, true}},
        {R"({"wemiHome":"elsewhere","floatingOrb":"off","wemiNoNotch":"PILL","wemiSneak":"yes"})",
         {Home::Menubar, NoNotch::Nothing, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Fixture f;
        f.dir.write("settings.json", c.settings);
        EXPECT_EQ(notch::read_prefs(f.app), c.expected);
    }
}

TEST(NotchHomeCommands, TheOfferIsSpentThenTheCardPlacedAgain) {
    struct Case {
        const char* name;
        const char* command;
        const char* state;
        bool offer_after;
    };
    // Both commands place the card again, but wemi_home_offer first writes the offer as closed,
    // while wemi_apply_home leaves the file's offer open.
    const Case cases[] = {
        {"an open offer is closed", "wemi_home_offer", R"({"home":"orb","offer":true})", false},
        {"a closed offer stays closed", "wemi_home_offer", R"({"home":"orb","offer":false})", false},
        {"applying the home leaves the offer alone", "wemi_apply_home", R"({"home":"orb","offer":true})",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.dir.write("wemi.json", c.state);
        auto r = f.call("wemi-popover", c.command);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.json(), nullptr);
        EXPECT_EQ(companion::load_state(f.dir.paths()).offer, c.offer_after);
        // Closing the offer rewrites the state, so the home stored beside it has to survive.
        EXPECT_EQ(companion::load_state(f.dir.paths()).home, "orb");
        // One apply follows even when the offer was closed already, so the caller need not ask for
        // it separately.
        EXPECT_EQ(f.panel->calls, std::vector<std::string>{"apply"});
    }
}

TEST(NotchHomeCommands, SpendingAMissingOfferWritesNoFile) {
    Fixture f;
    // With no wemi.json there is no open offer to close. The command still succeeds, but must not
    // leave a file behind that was not there before.
    ASSERT_TRUE(f.call("main", "wemi_home_offer").ok());
    EXPECT_FALSE(fs::exists(f.dir.data("wemi.json")));
}

TEST(NotchSaid, ALineReachesTheCardOnlyWhileItSitsInTheNotch) {
    Fixture f;
    // The fresh record is not placed in the notch, so the line is dropped entirely: no panel call,
    // and nothing kept to be shown later.
    notch::said(f.app, "  Time for\n COMP1511 ");
    EXPECT_TRUE(f.panel->calls.empty());
    EXPECT_FALSE(notch::with_shared([](const notch::Shared& s) { return s.fresh || s.said.has_value(); }));

    notch::with_shared([](notch::Shared& s) { s.placement = notch::Placement::Pill; });
    notch::said(f.app, "still nothing");
    EXPECT_TRUE(f.panel->calls.empty());

    notch::with_shared([](notch::Shared& s) { s.placement = notch::Placement::Notch; });
    // Runs of spaces and line breaks shrink to one space and the ends are trimmed before the text
    // reaches the panel.
    notch::said(f.app, "  Time for\n COMP1511 ");
    notch::said(f.app, "Quiz in 5 min");
    EXPECT_EQ(f.panel->calls, (std::vector<std::string>{"input Time for COMP1511", "input Quiz in 5 min"}));
    notch::with_shared([](notch::Shared& s) {
        EXPECT_TRUE(s.fresh);
        // Both lines went to the panel, but the record keeps just the newest; the first was
        // replaced before anyone saw it.
        EXPECT_EQ(s.said, "Quiz in 5 min");
        EXPECT_EQ(s.seen, std::nullopt);
        // see() moves the pending line from said to seen and clears fresh, so the line stays known
        // after it stops being news.
        s.see();
        EXPECT_FALSE(s.fresh);
        EXPECT_EQ(s.said, std::nullopt);
        EXPECT_EQ(s.seen, "Quiz in 5 min");
        // fresh is set again with said still empty. see() must clear the flag without copying the
        // empty said over seen, or the line on show would vanish.
        s.fresh = true;
        s.see(); // with nothing pending the shown line stays
        EXPECT_FALSE(s.fresh);
        EXPECT_EQ(s.seen, "Quiz in 5 min");
    });
}
