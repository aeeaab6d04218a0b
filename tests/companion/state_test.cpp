/*
 * Checks how the companion's state is read from and written to wemi.json. Each test works in its
 * own scratch folder, puts a file there or saves a state, then compares either the loaded state or
 * the exact bytes on disk. Reading never reports an error in these tests: whatever cannot be read
 * gives the default state. Saving reports its failures only through the log, so the tests that
 * make it fail record the log and check that the earlier file is still there.
 */
#include "companion.h"

#include "support/scratch.h"
#include "log.h"
#include "support/log_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;
using companion::OrbEdge;
using companion::WemiState;

namespace {

// Builds an expected state from the defaults plus the fields a case cares about, so the other
// fields follow the defaults if those change.
WemiState state_with(auto change) {
    WemiState s;
    change(s);
    return s;
}

// Sorted because directory_iterator gives no fixed order. The folder must exist, or the iterator
// throws.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A known field of the wrong type, a known field given twice or an incomplete spot discards the
// whole file, not just that field. Many cases therefore carry a valid `seeded` or `offer` of true
// beside the bad part: if it survived, the comparison with the defaults would fail. Unknown fields
// are skipped, even when they hold duplicate keys inside.
TEST(CompanionState, ReadsFilesAsTheirFieldsOverTheDefaults) {
    const WemiState defaults;
    struct Case {
        const char* name;
        std::string text;
        WemiState expected;
    };
    const Case cases[] = {
        {"empty object", "{}", defaults},
        {"only seeded", R"({"seeded": true})", state_with([](WemiState& s) { s.seeded = true; })},
        {"every field",
         R"({"spot":{"edge":"Top","ratio":0.25},"notified":["a","b"],"seeded":true,"home":"orb","offer":true})",
         state_with([](WemiState& s) {
             s.spot = {OrbEdge::Top, 0.25};
             s.notified = {"a", "b"};
             s.seeded = true;
             s.home = "orb";
             s.offer = true;
         })},
        {"unknown fields are ignored", R"({"home":"notch","colour":"blue","extra":{"x":1,"x":2}})",
         state_with([](WemiState& s) { s.home = "notch"; })},
        {"home null", R"({"home":null,"offer":true})", state_with([](WemiState& s) { s.offer = true; })},
        {"whole-number ratio", R"({"spot":{"ratio":1,"edge":"Left"}})", state_with([](WemiState& s) {
             // The file has the integer 1, which must be accepted where a fraction is expected.
             s.spot = {OrbEdge::Left, 1.0};
         })},
        {"not JSON", "{\"seeded\": tru", defaults},
        {"trailing garbage", R"({"seeded": true} x)", defaults},
        {"an array", "[true]", defaults},
        {"empty text", "", defaults},
        {"byte order mark", "\xEF\xBB\xBF{\"seeded\": true}", defaults},
        {"unknown edge", R"({"seeded":true,"spot":{"edge":"Bottom","ratio":0.5}})", defaults},
        {"spot without ratio", R"({"seeded":true,"spot":{"edge":"Left"}})", defaults},
        {"spot without edge", R"({"seeded":true,"spot":{"ratio":0.5}})", defaults},
        {"spot as null", R"({"seeded":true,"spot":null})", defaults},
        {"ratio as text", R"({"seeded":true,"spot":{"edge":"Left","ratio":"0.5"}})", defaults},
        {"field given twice", R"({"seeded":true,"seeded":true})", defaults},
        {"spot field given twice", R"({"seeded":true,"spot":{"edge":"Left","edge":"Top","ratio":0.5}})",
         defaults},
        {"seeded as text", R"({"seeded":"yes","offer":true})", defaults},
        {"seeded as null", R"({"seeded":null,"offer":true})", defaults},
        {"notified holding a number", R"({"notified":["a",3],"offer":true})", defaults},
        {"home as a number", R"({"home":1,"offer":true})", defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no case can read a file an earlier one left.
        Scratch dir;
        dir.write("wemi.json", c.text);
        EXPECT_EQ(companion::load_state(dir.paths()), c.expected);
    }
}

TEST(CompanionState, MissingFileOrFolderReadsAsTheDefaultState) {
    Scratch dir;
    const WemiState s = companion::load_state(dir.paths());
    EXPECT_EQ(s.spot.edge, OrbEdge::Right);
    EXPECT_DOUBLE_EQ(s.spot.ratio, 0.72);
    EXPECT_TRUE(s.notified.empty());
    EXPECT_FALSE(s.seeded);
    EXPECT_FALSE(s.home.has_value());
    EXPECT_FALSE(s.offer);
    // Default-made paths name no data folder, and that too gives the defaults.
    EXPECT_EQ(companion::load_state(Paths{}), WemiState{});
}

// The text is compared byte for byte, so a change of field order, indent or final line break fails
// here. Loading it again shows that nothing is lost on the way.
TEST(CompanionState, WritesPrettyJsonInFieldOrderWithoutAFinalLineBreak) {
    Scratch dir;
    WemiState s;
    s.spot = {OrbEdge::Left, 0.5};
    s.notified = {"due-1", "class-2"};
    s.home = "orb";
    s.offer = true;
    companion::save_state(dir.paths(), s);
    EXPECT_EQ(dir.read("wemi.json"), "{\n"
                                     "  \"spot\": {\n"
                                     "    \"edge\": \"Left\",\n"
                                     "    \"ratio\": 0.5\n"
                                     "  },\n"
                                     "  \"notified\": [\n"
                                     "    \"due-1\",\n"
                                     "    \"class-2\"\n"
                                     "  ],\n"
                                     "  \"seeded\": false,\n"
                                     "  \"home\": \"orb\",\n"
                                     "  \"offer\": true\n"
                                     "}");
    EXPECT_EQ(companion::load_state(dir.paths()), s);
}

// An empty list and an unset home are written out as [] and null, not left out.
TEST(CompanionState, DefaultStateIsWrittenWithItsDefaults) {
    auto text = companion::serialise_state(WemiState{});
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text,
              "{\n  \"spot\": {\n    \"edge\": \"Right\",\n    \"ratio\": 0.72\n  },\n  \"notified\": [],\n"
              "  \"seeded\": false,\n  \"home\": null,\n  \"offer\": false\n}");
}

TEST(CompanionState, SavingCreatesTheMissingDataFolderAndLeavesNoTemporaryFile) {
    Scratch dir;
    // Makes sure the folder is really missing at the start; otherwise the test would prove nothing
    // about creating it.
    ASSERT_FALSE(fs::exists(dir.paths().app_data));
    companion::save_state(dir.paths(), state_with([](WemiState& s) { s.seeded = true; }));
    EXPECT_TRUE(companion::load_state(dir.paths()).seeded);
    // The list must hold the one file, so anything else the save put in the folder would show up
    // here.
    EXPECT_EQ(files_in(dir.paths().app_data), std::vector<std::string>{"wemi.json"});
}

TEST(CompanionState, AFailedWriteLeavesThePreviousFileWholeAndIsLogged) {
    Scratch dir;
    const WemiState before = state_with([](WemiState& s) {
        s.home = "notch";
        s.notified = {"r1"};
    });
    // Saved before the limit is lowered, so there is a good file that the failing save could
    // damage.
    companion::save_state(dir.paths(), before);
    const std::string old_text = dir.read("wemi.json");

    // A file-size limit smaller than the new text makes the write itself fail part way.
    WemiState after = before;
    // 200 ids of 40 characters make at least 8000 bytes of text, far above the 64 set below.
    after.notified.assign(200, std::string(40, 'x'));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write returns an error that the
    // code under test can handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        LogRecorder log;
        // The limit and the signal handler are put back straight after the save and before any
        // assertion. A failing ASSERT returns from the test at once and would otherwise leave the
        // 64-byte limit on for everything that runs later in this process.
        companion::save_state(dir.paths(), after);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
        ASSERT_EQ(log.all().size(), 1u);
        EXPECT_EQ(log.all()[0].level, tlog::Level::Warn);
        EXPECT_EQ(log.all()[0].target, "app_lib::companion");
        EXPECT_EQ(log.all()[0].text,
                  "couldn't remember where the orb was left (File too large (os error 27))");
    }
    // Both the old text and the folder listing count: the failed save must not touch the file or
    // leave a partly written one beside it.
    EXPECT_EQ(dir.read("wemi.json"), old_text);
    EXPECT_EQ(companion::load_state(dir.paths()), before);
    EXPECT_EQ(files_in(dir.paths().app_data), std::vector<std::string>{"wemi.json"});
}

TEST(CompanionState, AStateThatCannotBeSerialisedIsLoggedAndNotWritten) {
    Scratch dir;
    dir.write("wemi.json", R"({"offer":true})");
    LogRecorder log;
    // The byte 0xFF cannot occur in UTF-8, so the state cannot be turned into JSON. The failure
    // comes before the file is touched, which is why the old text is still there below.
    companion::save_state(dir.paths(), state_with([](WemiState& s) { s.notified = {"bad \xFF byte"}; }));
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].target, "app_lib::companion");
    EXPECT_TRUE(log.all()[0].text.starts_with("couldn't serialise the orb's spot ("))
        << log.all()[0].text;
    EXPECT_EQ(dir.read("wemi.json"), R"({"offer":true})");
}

TEST(CompanionState, SavingWithoutADataFolderDoesNothing) {
    LogRecorder log;
    // With no folder to write to the save is skipped quietly; it is not treated as a failure, so
    // the log stays empty.
    companion::save_state(Paths{}, WemiState{});
    EXPECT_TRUE(log.all().empty());
}

// The unknown `colour` field shows whether a write took place. Closing an open offer rewrites the
// file in full form and drops that field, while a closed offer leaves the bytes as they were.
// Where there is no file, none is created.
TEST(CompanionState, SpendingTheOfferWritesOnlyWhenItWasOpen) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        const char* after; // the file afterwards; nullptr: still none
    };
    const Case cases[] = {
        {"open offer is closed and the rest kept", R"({"home":"orb","offer":true,"colour":"blue"})",
         "{\n  \"spot\": {\n    \"edge\": \"Right\",\n    \"ratio\": 0.72\n  },\n  \"notified\": [],\n"
         "  \"seeded\": false,\n  \"home\": \"orb\",\n  \"offer\": false\n}"},
        {"closed offer leaves the file untouched", R"({"home":"orb","offer":false,"colour":"blue"})",
         R"({"home":"orb","offer":false,"colour":"blue"})"},
        {"no file stays no file", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        if (c.file)
            dir.write("wemi.json", c.file);
        companion::spend_offer(dir.paths());
        if (c.after)
            EXPECT_EQ(dir.read("wemi.json"), c.after);
        else
            EXPECT_FALSE(fs::exists(dir.data("wemi.json")));
    }
}

// The check follows links and does not care what kind of entry it finds, so a folder counts and a
// link whose target is missing does not.
TEST(CompanionState, ExistingInstallSeesAnythingUnderTheName) {
    Scratch dir;
    dir.write("settings.json", "{}");
    fs::create_directories(dir.data("onboarding.json"));
    fs::create_symlink(dir.data("nowhere"), dir.data("wemi.json"));
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"settings.json", true},
        {"onboarding.json", true}, // a folder counts
        {"wemi.json", false},      // a link to nothing does not
        {"machine.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(companion::existing_install(dir.paths(), c.name), c.expected);
    }
    EXPECT_FALSE(companion::existing_install(Paths{}, "settings.json"));
}
