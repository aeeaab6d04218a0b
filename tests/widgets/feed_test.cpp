/*
 * Covers the widgets' way from a file on disk to a decoded feed. load_feed and decode_feed give
 * one of three states (feed, off or missing), and the tests pin which input leads to which, then
 * compare whole decoded feeds. The same time parser that builds the expected values is tested by
 * itself against computed instants. The last tests settle which folder the feed file is looked for
 * in, first from given values and then from the process environment.
 */
#include "feed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace widgets;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(TUVORA_FIXTURES) / "widgets";

// ASSERT macros need a function that returns void, so a bad text is recorded as a failure and the
// test goes on with the epoch.
Instant at(const char* text) {
    auto instant = parse_instant(text);
    EXPECT_TRUE(instant) << text;
    return instant.value_or(Instant{});
}

// Relies on the order of the alternatives in Loaded: feed is 0, off is 1, and the rest reads as
// missing. Reordering them would mislabel the states without a compile error.
const char* kind(const Loaded& loaded) {
    switch (loaded.index()) {
    case 0:
        return "feed";
    case 1:
        return "off";
    default:
        return "missing";
    }
}

class TempDir {
  public:
    // Gives each test that needs one a folder of its own, so that files from another test or a
    // parallel run can't interfere.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "widgets-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

} // namespace

TEST(WidgetFeedFile, EachFixtureReadsAsItsState) {
    struct Case {
        const char* name;
        const char* file;
        const char* expected;
    };
    // A file that can't be used is reported as missing, exactly like one that isn't there; callers
    // can't tell the two apart. Off is a state of its own and wins over content, provided that
    // content is well formed. no_such_file.json must not exist among the fixtures.
    const Case cases[] = {
        {"a full feed as the writer writes it", "full.json", "feed"},
        {"the off form", "off.json", "off"},
        {"enabled false with well-formed content is still off", "off_with_content.json", "off"},
        {"a version other than 1", "version_2.json", "missing"},
        {"an at without fractional seconds and no optional key", "at_without_fraction.json", "feed"},
        {"an at holding a date without a time", "at_date_only.json", "missing"},
        {"a class without end", "class_without_end.json", "missing"},
        {"a weight given as a text", "weight_as_text.json", "missing"},
        {"optional keys given as null", "nulls.json", "feed"},
        {"optional keys absent", "absent.json", "feed"},
        {"keys nobody knows, at every level", "unknown_keys.json", "feed"},
        {"times with offsets", "offsets.json", "feed"},
        {"text that is not JSON", "not_json.json", "missing"},
        {"no such file", "no_such_file.json", "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(kind(load_feed(kFixtures / c.file)), c.expected);
    }
}

TEST(WidgetFeedFile, FullFeedDecodesEveryField) {
    Feed expected;
    expected.at = at("2026-03-09T01:30:00.000Z");
    expected.week = "Week 10 of 13";
    // Values are given by position: unit, title, place, start, end, colour. An absent place or
    // colour is written as std::nullopt so that later values stay in their slots.
    expected.classes = {
        {"FINC3600", "Lecture", "ABS Lecture Theatre 1010", at("2026-03-09T02:00:00Z"),
         at("2026-03-09T03:00:00Z"), UnitColor{"#A91991", "#EA86D9"}},
        {"AMED3003", "Tutorial", std::nullopt, at("2026-03-10T04:00:00Z"), at("2026-03-10T05:00:00Z"),
         std::nullopt},
    };
    // The order here is unit, name, due time, weight, colour.
    expected.due = {
        {"AMED3003", "Oral presentation", at("2026-03-11T12:59:00Z"), 20.0, UnitColor{"#4D7812", "#A0DF49"}},
        {"FINC3600", "Part 2 report", at("2026-03-12T12:59:00Z"), std::nullopt, std::nullopt},
    };
    expected.cards = 7;
    // Comparing as Loaded checks the state and the fields in one step, and a field that differs
    // fails it.
    EXPECT_EQ(load_feed(kFixtures / "full.json"), Loaded(expected));
}

TEST(WidgetFeedFile, NullReadsExactlyAsAbsent) {
    Loaded nulls = load_feed(kFixtures / "nulls.json");
    Loaded absent = load_feed(kFixtures / "absent.json");
    // Needed before the comparison: if both files failed to decode, two missing states would be
    // equal and prove nothing. It also guards the dereference below.
    ASSERT_TRUE(feed_of(nulls));
    EXPECT_EQ(nulls, absent);
    const Feed& feed = *feed_of(nulls);
    EXPECT_FALSE(feed.week);
    EXPECT_FALSE(feed.cards);
    EXPECT_FALSE(feed.classes[0].where);
    EXPECT_FALSE(feed.classes[0].color);
    EXPECT_FALSE(feed.due[0].weight);
}

TEST(WidgetFeedFile, NoOptionalKeyMeansNothingOfEach) {
    Loaded loaded = load_feed(kFixtures / "at_without_fraction.json");
    ASSERT_TRUE(feed_of(loaded));
    // Only the moment is set; the other members keep their defaults, so the comparison shows that
    // absent lists are empty and absent values unset.
    Feed expected;
    expected.at = at("2026-03-09T01:30:00.000Z");
    EXPECT_EQ(*feed_of(loaded), expected);
}

TEST(WidgetFeedFile, UnknownKeysChangeNothing) {
    Loaded loaded = load_feed(kFixtures / "unknown_keys.json");
    ASSERT_TRUE(feed_of(loaded));
    const Feed& feed = *feed_of(loaded);
    // Fatal, because indexing an empty vector is undefined.
    ASSERT_EQ(feed.classes.size(), 1u);
    EXPECT_EQ(feed.classes[0].color, (UnitColor{"#A91991", "#EA86D9"}));
    ASSERT_EQ(feed.due.size(), 1u);
    EXPECT_EQ(feed.due[0].name, "Part 2 report");
}

TEST(WidgetFeedFile, OffsetsNameTheSameInstantAsUtc) {
    Loaded loaded = load_feed(kFixtures / "offsets.json");
    ASSERT_TRUE(feed_of(loaded));
    const ClassItem& item = feed_of(loaded)->classes.at(0);
    EXPECT_EQ(item.start, at("2026-03-09T01:30:00Z"));
    // The fraction must survive the offset: the instant is 250 ms past the half minute's full
    // second, in UTC.
    EXPECT_EQ(item.end, at("2026-03-09T13:30:00.250Z"));
    EXPECT_EQ(feed_of(loaded)->at, item.start);
}

TEST(WidgetFeedFile, AnythingButARegularFileIsMissing) {
    TempDir dir;
    // The names end in .json, so a refusal can't be put down to the extension.
    std::filesystem::create_directories(dir.path() / "folder.json");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.json").c_str(), 0600), 0);
    { std::ofstream(dir.path() / "empty.json"); }
    // A pipe with no writer would block a plain open for ever; it must read as missing at once.
    for (const char* name : {"folder.json", "pipe.json", "empty.json"}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(kind(load_feed(dir.path() / name)), "missing");
    }
    // An empty path is what feed_file returns when no data folder is known, so it has to be
    // accepted here and read as missing.
    EXPECT_STREQ(kind(load_feed({})), "missing");
}

TEST(WidgetFeedFile, EachReadingSeesTheFileAsItIsNow) {
    TempDir dir;
    auto file = dir.path() / "widget.json";
    std::filesystem::copy_file(kFixtures / "full.json", file);
    EXPECT_STREQ(kind(load_feed(file)), "feed");
    // Without this option copy_file refuses a target that already exists. The second reading must
    // then show the new content and not a remembered one.
    std::filesystem::copy_file(kFixtures / "off.json", file,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_STREQ(kind(load_feed(file)), "off");
}

TEST(WidgetFeedDecoder, OneBadValueAnywhereMakesTheWholeFeedMissing) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // Values are not converted: "1" is no number, and 2.5 cards are not rounded. The off form gets
    // the same checks as a full feed, so it still needs a time, and a bad element in a list makes
    // it missing. An optional key may be absent, but once it has a value of the wrong type the
    // whole feed is rejected. In the byte-order mark row the brace ends the last \x escape; a hex
    // digit in its place would be read as part of it.
    const Case cases[] = {
        {"smallest full feed", R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00.000Z"})", "feed"},
        {"v as a text", R"({"v":"1","enabled":true,"at":"2026-03-09T01:30:00.000Z"})", "missing"},
        {"v as a fraction", R"({"v":1.5,"enabled":true,"at":"2026-03-09T01:30:00.000Z"})", "missing"},
        {"v null", R"({"v":null,"enabled":true,"at":"2026-03-09T01:30:00.000Z"})", "missing"},
        {"v 0", R"({"v":0,"enabled":true,"at":"2026-03-09T01:30:00.000Z"})", "missing"},
        {"enabled as a number", R"({"v":1,"enabled":1,"at":"2026-03-09T01:30:00.000Z"})", "missing"},
        {"enabled absent", R"({"v":1,"at":"2026-03-09T01:30:00.000Z"})", "missing"},
        {"at absent, even in the off form", R"({"v":1,"enabled":false})", "missing"},
        {"at as a number", R"({"v":1,"enabled":true,"at":1773019800000})", "missing"},
        {"week as a number", R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z","week":10})", "missing"},
        {"cards as a fraction", R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z","cards":2.5})",
         "missing"},
        {"cards as a text", R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z","cards":"2"})", "missing"},
        {"classes as an object", R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z","classes":{}})",
         "missing"},
        {"a class that is a text", R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z","classes":["x"]})",
         "missing"},
        {"a class with a null unit",
         R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z","classes":[{"unit":null,"title":"L",)"
         R"("start":"2026-03-09T02:00:00Z","end":"2026-03-09T03:00:00Z"}]})",
         "missing"},
        {"a colour without dark",
         R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z","classes":[{"unit":"A","title":"L",)"
         R"("start":"2026-03-09T02:00:00Z","end":"2026-03-09T03:00:00Z","color":{"light":"#000000"}}]})",
         "missing"},
        {"a colour that is a text",
         R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z","due":[{"unit":"A","name":"N",)"
         R"("due":"2026-03-09T02:00:00Z","color":"#A91991"}]})",
         "missing"},
        {"a bad element in the off form", R"({"v":1,"enabled":false,"at":"2026-03-09T01:30:00Z","due":[1]})",
         "missing"},
        {"an off form with v 2", R"({"v":2,"enabled":false,"at":"2026-03-09T01:30:00Z"})", "missing"},
        {"a list at the top", R"([{"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z"}])", "missing"},
        {"trailing data", R"({"v":1,"enabled":true,"at":"2026-03-09T01:30:00Z"} {})", "missing"},
        {"a byte-order mark is tolerated",
         "\xEF\xBB\xBF{\"v\":1,\"enabled\":true,\"at\":\"2026-03-09T01:30:00Z\"}", "feed"},
        {"empty text", "", "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(kind(decode_feed(c.text)), c.expected);
    }
}

TEST(WidgetDateRule, AcceptsInternetTimesWithOrWithoutFractions) {
    using std::chrono::milliseconds;
    // Midnight UTC on 9 March 2026. The expected 5400000 ms are 90 minutes, so 01:30. Built from
    // the calendar, it does not depend on the parser under test.
    const Instant base = Instant{std::chrono::sys_days{std::chrono::year{2026} / 3 / 9}};
    struct Case {
        const char* name;
        const char* text;
        std::optional<Instant> expected;
    };
    // An offset is subtracted to reach UTC: 12:30 at +11:00 is 01:30, and 20:30 on 8 March at
    // -05:00 is 01:30 on the 9th. Fractions are kept to the millisecond: .5 adds 500 and .123456
    // adds 123. Fields out of range are refused and not carried over, so 30 February does not
    // become 2 March.
    const Case cases[] = {
        {"as the writer writes", "2026-03-09T01:30:00.000Z", base + milliseconds{5400000}},
        {"no fraction", "2026-03-09T01:30:00Z", base + milliseconds{5400000}},
        {"one fraction digit", "2026-03-09T01:30:00.5Z", base + milliseconds{5400500}},
        {"digits past the millisecond", "2026-03-09T01:30:00.123456Z", base + milliseconds{5400123}},
        {"positive offset", "2026-03-09T12:30:00+11:00", base + milliseconds{5400000}},
        {"negative offset", "2026-03-08T20:30:00-05:00", base + milliseconds{5400000}},
        {"date only", "2026-03-09", std::nullopt},
        {"no zone", "2026-03-09T01:30:00", std::nullopt},
        {"offset without a colon", "2026-03-09T12:30:00+1100", std::nullopt},
        {"a point without digits", "2026-03-09T01:30:00.Z", std::nullopt},
        {"no seconds", "2026-03-09T01:30Z", std::nullopt},
        {"a space for the T", "2026-03-09 01:30:00Z", std::nullopt},
        {"month 13", "2026-13-09T01:30:00Z", std::nullopt},
        {"30 February", "2026-02-30T01:30:00Z", std::nullopt},
        {"hour 24", "2026-03-09T24:00:00Z", std::nullopt},
        {"trailing text", "2026-03-09T01:30:00Zx", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares optionals, so a text accepted by mistake fails just as a wrong instant does.
        EXPECT_EQ(parse_instant(c.text), c.expected);
    }
}

TEST(WidgetAppDataFolder, FollowsTheXdgRule) {
    struct Case {
        const char* name;
        const char* xdg_data_home;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_DATA_HOME is used as it stands, even without HOME. Empty or relative, it
    // counts as unset and .local/share under HOME is used. HOME must be absolute too; failing
    // both, the result is an empty path and not one relative to the working directory.
    const Case cases[] = {
        {"XDG_DATA_HOME set", "/data", "/home/ada", "/data/com.marvosten.tuvora"},
        {"XDG_DATA_HOME unset or empty", "", "/home/ada", "/home/ada/.local/share/com.marvosten.tuvora"},
        {"XDG_DATA_HOME relative", "data", "/home/ada", "/home/ada/.local/share/com.marvosten.tuvora"},
        {"XDG_DATA_HOME set, HOME empty", "/data", "", "/data/com.marvosten.tuvora"},
        {"nothing usable", "", "", ""},
        {"HOME relative", "", "ada", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app_data_folder(c.xdg_data_home, c.home), std::filesystem::path(c.expected));
    }
    EXPECT_EQ(feed_file("/data/com.marvosten.tuvora"),
              std::filesystem::path("/data/com.marvosten.tuvora/widgets/widget.json"));
    // No folder gives no file, where plain joining would yield the relative path
    // widgets/widget.json.
    EXPECT_EQ(feed_file({}), std::filesystem::path());
}

TEST(WidgetAppDataFolder, TheEnvironmentVersionReadsTheProcessVariables) {
    // The text is copied because the pointer from getenv may no longer be valid after setenv. The
    // pointer itself is later compared with null only, which tells an unset variable from an empty
    // one.
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    std::string saved = old_xdg ? old_xdg : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    // Not fatal, so that the old value is put back even when the check fails; the variable is
    // shared by the whole process.
    EXPECT_EQ(app_data_folder_from_env(), std::filesystem::path("/srv/data/com.marvosten.tuvora"));
    if (old_xdg)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}
