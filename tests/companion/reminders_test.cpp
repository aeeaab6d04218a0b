/*
 * Checks when a reminder is shown, held back or refused, and what is remembered about it. Most
 * tests send a command through a table that Fixture fills, then look at three places: the fake
 * notifier's list, the events the test app caught, and the state read back from disk. The time of
 * day is passed in as minutes after midnight, so no test depends on the clock. The notch's shared
 * state outlives a test, so Fixture resets it before each use.
 */
#include "companion/reminders.h"

#include "companion.h"
#include "notch.h"
#include "support/log_recorder.h"
#include "support/scratch.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct FakeNotifier final : companion::Notifier {
    bool fail = false;
    std::vector<std::pair<std::string, std::string>> shown;
    util::Result<void> show(const std::string& title, const std::string& body) override {
        // Recorded before the failure is returned, so `shown` counts attempts, including those
        // that failed.
        shown.emplace_back(title, body);
        if (fail)
            return util::err("no notification service");
        return {};
    }
};

struct Fixture {
    Scratch dir;
    TestApp app;
    cmd::Table table;
    // Shared with the registered commands, so a test can set `fail` or read `shown` after
    // registration.
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();

    Fixture() {
        app.p = dir.paths();
        companion::register_reminders(table, notifier);
        notch::with_shared([](notch::Shared& s) { s = notch::Shared{}; });
    }
    CallResult as(const std::string& caller, const std::string& name, cmd::Json args) {
        return call(table, app, name, std::move(args), caller);
    }
    // The default of 600 is 10:00, which lies outside the default quiet hours, so a post goes
    // through unless the test changes something else.
    cmd::Json post(const std::string& id, std::uint32_t now = 600) {
        return as("main", "wemi_notify", {{"id", id}, {"title", "Lab"}, {"body", "<b>COMP1511</b>"}, {"now", now}})
            .json();
    }
};

} // namespace

// The result is hours * 60 + minutes, so 7:05 gives 425 and 23:59 gives 1439. Spaces around either
// part and a leading plus are accepted; a missing, extra or out-of-range part gives no value.
TEST(ParseHm, ReadsHoursAndMinutes) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"7:05", 425}, {" 07 : 05 ", 425}, {"+7:5", 425}, {"0:00", 0}, {"23:59", 1439},
        {"24:00", std::nullopt}, {"7", std::nullopt}, {"7:60", std::nullopt}, {"7:05:00", std::nullopt},
        {"", std::nullopt}, {"-1:00", std::nullopt}, {"99999999999:00", std::nullopt}, {"7:+", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(companion::parse_hm(c.text), c.expected);
    }
}

// The start minute is quiet and the end minute is not: with 22:00 to 07:00, 1320 and 419 are quiet
// but 420 is not. Equal ends or an end that cannot be read mean no quiet time at all.
TEST(QuietHours, WrapMidnightOrNotAndNeverWhenUnclear) {
    struct Case {
        const char* from;
        const char* to;
        std::uint32_t now;
        bool quiet;
    };
    const Case cases[] = {
        {"22:00", "07:00", 1320, true}, {"22:00", "07:00", 419, true},  {"22:00", "07:00", 420, false},
        {"22:00", "07:00", 1319, false}, {"13:00", "14:00", 780, true}, {"13:00", "14:00", 840, false},
        {"13:00", "14:00", 779, false}, {"9:00", "9:00", 540, false},  {"noon", "14:00", 780, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "-" << c.to << " at " << c.now);
        EXPECT_EQ(companion::is_quiet(c.now, c.from, c.to), c.quiet);
    }
}

TEST(Notify, ShowsEachReminderOnceAcrossReloads) {
    Fixture f;
    EXPECT_EQ(f.post("r1"), true);
    EXPECT_EQ(f.post("r1"), false);
    // Every call reads the state file afresh, as a restart would.
    EXPECT_EQ(companion::load_state(f.dir.paths()).notified, std::vector<std::string>{"r1"});
    // A blank id is refused and shows nothing, as the count of one below confirms.
    EXPECT_EQ(f.post("  "), false);
    ASSERT_EQ(f.notifier->shown.size(), 1u);
    EXPECT_EQ(f.notifier->shown[0].first, "Lab");
    ASSERT_EQ(f.app.emitted.size(), 1u);
    EXPECT_EQ(f.app.emitted[0].event, "wemi://nudge");
    EXPECT_EQ(f.app.emitted[0].label, "");
}

TEST(Notify, HeldBackWhenOffOrQuiet) {
    struct Case {
        const char* name;
        const char* settings;
        std::uint32_t now;
        bool taken;
    };
    const Case cases[] = {
        {"off", R"({"wemiNotify":"off"})", 600, false},
        {"anything but exactly on", R"({"wemiNotify":"On"})", 600, false},
        {"default quiet hours", "{}", 1380, false},
        {"own quiet hours", R"({"wemiQuietFrom":"9:00","wemiQuietTo":"11:00"})", 600, false},
        {"outside quiet hours", "{}", 600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.dir.write("settings.json", c.settings);
        EXPECT_EQ(f.post("r", c.now), c.taken);
        // A reminder that is held back is not put on record, so it is not used up and can still be
        // posted later.
        EXPECT_EQ(companion::load_state(f.dir.paths()).notified.size(), c.taken ? 1u : 0u);
    }
}

TEST(Notify, AFailingNotifierStillTakesTheReminder) {
    Fixture f;
    LogRecorder log;
    f.notifier->fail = true;
    notch::with_shared([](notch::Shared& s) { s.placement = notch::Placement::Notch; });
    // The reminder counts as taken although the desktop call failed: the id is saved and the nudge
    // still goes out, so a broken notification service does not cause repeats.
    EXPECT_EQ(f.post("r9"), true);
    EXPECT_EQ(companion::load_state(f.dir.paths()).notified, std::vector<std::string>{"r9"});
    EXPECT_EQ(f.app.emitted.size(), 1u);
    EXPECT_EQ(notch::with_shared([](const notch::Shared& s) { return s.said; }), "Lab");
    EXPECT_TRUE(log.mentions("the desktop did not show a notification (no notification service)"));
}

TEST(NotifySeed, KeepsTheNewest500AndSeedsOnce) {
    Fixture f;
    LogRecorder log;
    std::vector<std::string> ids;
    for (int i = 0; i < 600; ++i)
        ids.push_back("id" + std::to_string(i));
    ids.push_back(" ");
    // The blank id is dropped and the oldest go first: of id0 to id599 the last 500 remain, id100
    // to id599.
    EXPECT_EQ(f.as("main", "wemi_notify_seed", {{"ids", ids}}).json(), true);
    const auto state = companion::load_state(f.dir.paths());
    ASSERT_EQ(state.notified.size(), 500u);
    EXPECT_EQ(state.notified.front(), "id100");
    EXPECT_EQ(state.notified.back(), "id599");
    EXPECT_TRUE(state.seeded);

    EXPECT_EQ(f.as("main", "wemi_notify_seed", {{"ids", {"new"}}}).json(), false);
    EXPECT_EQ(companion::load_state(f.dir.paths()), state);
    EXPECT_TRUE(log.mentions("notifications already seeded, 500 ids on record"));
    // A seeded id counts as already shown, so posting it is refused.
    EXPECT_EQ(f.post("id599"), false);
}

TEST(Notify, OnlyMainMayPost) {
    Fixture f;
    for (const char* name : {"wemi_notify", "wemi_notify_seed"}) {
        // The arguments lack the title and body that a post carries, yet the error is about the
        // caller, and no state file is written.
        auto r = f.as("wemi-popover", name, {{"ids", cmd::Json::array()}});
        EXPECT_EQ(r.error(), "Only Tuvora's main window can post Wemi's notifications") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir.data("wemi.json")));
}
