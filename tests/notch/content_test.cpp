/*
 * Checks how a notch snapshot is read from JSON, written back and cleaned for display, along with
 * the text helpers that cleaning is about. Reading and cleaning are tested apart: reading judges
 * shape and type and keeps odd values such as negative times, while cleaning trims, shortens,
 * clamps or drops them. Most tests run a table of named cases through one function. Expected
 * records start from defaults and are compared whole, so a field that a case does not set is also
 * expected to hold its default. The tests share no state.
 */
#include "notch/content.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using notch::Due;
using notch::NotchContent;
using notch::Recording;
using notch::Slot;

namespace {

// The inputs in the tables are well-formed JSON, so a failing case points at how the value is
// mapped to the record and not at the parsing of text.
cmd::Json J(std::string_view text) {
    return cmd::Json::parse(text);
}

// Builds a record as a single expression, so that a table entry or a call argument can start from
// the defaults and name just the fields that differ.
NotchContent content_with(const std::function<void(NotchContent&)>& change) {
    NotchContent c;
    change(c);
    return c;
}

// Appends the whole piece, however many bytes it has: repeat("é", 128) gives 128 characters in 256
// bytes. The length cases need that difference to tell a character limit from a byte limit. Zero
// or a negative n gives an empty string.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out.append(piece);
    return out;
}

} // namespace

TEST(NotchContentForms, ReadsObjectsAndArraysStrictly) {
    struct Case {
        const char* name;
        std::string input;
        std::string error; // empty: it reads as `expected`
        // The default lets a refused case leave this out; it is also the full expectation for the
        // empty object and the empty array.
        NotchContent expected = {};
    };
    // Errors begin with the path to the bad value, such as classes[0].start, and have no path when
    // the record itself is wrong. The array form follows the key order of the first full object:
    // nine places for the record and twelve for a slot. Fewer entries leave the rest at their
    // defaults, while ten or thirteen are refused. A whole number written as 2.0 is still refused
    // for a time.
    const Case cases[] = {
        {"empty object is every default", "{}", ""},
        {"empty array is every default", "[]", ""},
        {"object with every key",
         R"({"classes":[{"title":"Lecture","unit":"COMP1511","label":"Programming","place":"Room 1","start":10,
             "end":20,"hue":"#aabbcc","id":null,"goal":null,"started":null,"paused":null,"answered":false}],
             "blocks":[],"due":[{"title":"Essay","unit":null,"label":null,"at":-5}],"unit":"COMP1511",
             "unitLabel":"Programming","tzOffsetMin":-300,"ask":true,"recording":{"label":"Week 3","started":7},
             "breaks":[]})",
         "", content_with([](NotchContent& c) {
             // The nulls for id, goal, started and paused must read as absent, so those fields are
             // left untouched here.
             Slot s;
             s.title = "Lecture";
             s.unit = "COMP1511";
             s.label = "Programming";
             s.place = "Room 1";
             s.start = 10;
             s.end = 20;
             s.hue = "#aabbcc";
             c.classes = {s};
             // A negative time is kept as given, and null for unit and label reads as no value.
             c.due = {Due{"Essay", {}, {}, -5}};
             c.unit = "COMP1511";
             c.unit_label = "Programming";
             c.tz_offset_min = -300;
             c.ask = true;
             c.recording = Recording{"Week 3", 7};
         })},
        {"array in field order, shorter than the record",
         R"([[["Lab", "COMP2521", null, null, 5, 9]], [], [["Quiz"]], "COMP2521"])", "",
         content_with([](NotchContent& c) {
             // Six entries fill title to end in order. The two nulls hold the places of label and
             // place, without which 5 and 9 would land in the wrong fields.
             Slot s;
             s.title = "Lab";
             s.unit = "COMP2521";
             s.start = 5;
             s.end = 9;
             c.classes = {s};
             // The array holds just a title, so the time stays 0.
             c.due = {Due{"Quiz", {}, {}, 0}};
             c.unit = "COMP2521";
         })},
        {"recording and break as arrays", R"({"recording":["Live",3],"breaks":[["Lunch"]]})", "",
         content_with([](NotchContent& c) {
             // The two forms can be mixed: the outer record is an object here while the recording
             // and the break inside it are arrays.
             c.recording = Recording{"Live", 3};
             Slot b;
             b.title = "Lunch";
             c.breaks = {b};
         })},
        {"unknown keys are ignored", R"({"colour":"red","classes":[{"room":"x","title":"T"}]})", "",
         content_with([](NotchContent& c) {
             // Both levels carry an unknown key, "colour" in the record and "room" in the slot,
             // and neither disturbs the known ones.
             Slot s;
             s.title = "T";
             c.classes = {s};
         })},
        {"largest and smallest 64-bit times",
         R"({"due":[{"at":9223372036854775807},{"at":-9223372036854775808}]})", "",
         content_with([](NotchContent& c) {
             // Both ends of the signed 64-bit range must survive exactly. One more,
             // 9223372036854775808, appears in a refused case below and must not wrap round to a
             // negative time.
             c.due = {Due{"", {}, {}, INT64_MAX}, Due{"", {}, {}, INT64_MIN}};
         })},
        {"a record longer than its fields", R"([[],[],[],null,null,0,false,null,[],"extra"])",
         "invalid length 10, expected a notch snapshot with at most 9 elements"},
        {"a slot longer than its fields",
         R"({"classes":[["t",null,null,null,0,0,null,null,null,null,null,false,1]]})",
         "classes[0]: invalid length 13, expected a slot with at most 12 elements"},
        {"a string instead of the record", R"("today")",
         "invalid type: string \"today\", expected a notch snapshot"},
        {"null instead of the record", "null", "invalid type: null, expected a notch snapshot"},
        {"a fraction for a time", R"({"classes":[{"start":1.5}]})",
         "classes[0].start: invalid type: floating point `1.5`, expected i64"},
        {"a whole number written as a fraction", R"({"due":[{"at":2.0}]})",
         "due[0].at: invalid type: floating point `2.0`, expected i64"},
        {"a time above the 64-bit range", R"({"blocks":[{"end":9223372036854775808}]})",
         "blocks[0].end: invalid value: integer `9223372036854775808`, expected i64"},
        {"an offset beyond 32 bits", R"({"tzOffsetMin":2147483648})",
         "tzOffsetMin: invalid value: integer `2147483648`, expected i32"},
        {"an offset far below 32 bits", R"({"tzOffsetMin":-2147483649})",
         "tzOffsetMin: invalid value: integer `-2147483649`, expected i32"},
        {"a time as text", R"({"recording":{"started":"now"}})",
         "recording.started: invalid type: string \"now\", expected i64"},
        {"null for a title", R"({"due":[{"title":null}]})",
         "due[0].title: invalid type: null, expected a string"},
        {"null for a list", R"({"classes":null})", "classes: invalid type: null, expected a sequence"},
        {"a number for an optional string", R"({"blocks":[{"id":7}]})",
         "blocks[0].id: invalid type: integer `7`, expected a string"},
        {"text for a flag", R"({"ask":"yes"})", "ask: invalid type: string \"yes\", expected a boolean"},
        {"a slot that is a number", R"({"breaks":[3]})",
         "breaks[0]: invalid type: integer `3`, expected a slot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = NotchContent::from_json(J(c.input));
        if (!c.error.empty()) {
            // An ASSERT leaves the whole test, so a case with the wrong outcome also ends the
            // cases after it. It has to come first, because the error and the value each exist for
            // one outcome only.
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(*got, c.expected);
        }
    }
}

TEST(NotchContentForms, ObjectFormRoundTripsThroughItsJson) {
    NotchContent c;
    Slot b;
    b.title = "Revise";
    b.id = "b1";
    b.goal = "Chapter 3";
    b.start = 100;
    b.end = 200;
    b.started = 110;
    b.paused = 150;
    b.answered = true;
    c.blocks = {b};
    c.recording = Recording{"Live", 9};
    c.tz_offset_min = 600;
    const cmd::Json j = notch::to_json(c);
    // The dump is compared as text, which fixes the key order and requires null, not a left-out
    // key, for optional fields without a value.
    EXPECT_EQ(j.dump(),
              R"({"classes":[],"blocks":[{"title":"Revise","unit":null,"label":null,"place":null,)"
              R"("start":100,"end":200,"hue":null,"id":"b1","goal":"Chapter 3","started":110,"paused":150,)"
              R"("answered":true}],"due":[],"unit":null,"unitLabel":null,"tzOffsetMin":600,"ask":false,)"
              R"("recording":{"label":"Live","started":9},"breaks":[]})");
    auto back = NotchContent::from_json(j);
    ASSERT_TRUE(back.ok());
    // Comparing with the original shows that writing lost nothing that reading could not restore,
    // including the nulls.
    EXPECT_EQ(*back, c);
}

TEST(NotchSanitise, KeepsOnlyWhatTheCardCanShow) {
    // Nearly every field holds something to clean, so one slot exercises many rules at once.
    Slot raw;
    raw.title = "  Intro \t to\n C  ";
    raw.unit = " COMP1511 ";
    raw.label = "  Programming   Fundamentals and more words  ";
    raw.place = " \t ";
    raw.start = 500;
    raw.end = 100;
    raw.hue = "#ABCDEF";
    // An id is not repaired like the texts: one control character drops it whole.
    raw.id = "block\x01";
    raw.goal = "   ";

    // The list sizes straddle the limits: 20 and 17 slots are cut to 16, 3 blocks stay, and 12 due
    // items become 10. The lower-case unit of the due items is dropped, not raised to capitals.
    const NotchContent cleaned = notch::sanitise(content_with([&](NotchContent& c) {
        c.classes.assign(20, raw);
        c.blocks.assign(3, raw);
        c.breaks.assign(17, raw);
        c.due.assign(12, Due{" Essay ", "comp1511", "  ", 42});
        c.unit = "A--B";
        c.unit_label = std::string(30, 'L');
        c.tz_offset_min = 900;
        c.recording = Recording{"  Week 3   lecture on graphs and trees", 7};
    }));
    EXPECT_EQ(cleaned.classes.size(), 16u);
    EXPECT_EQ(cleaned.blocks.size(), 3u);
    EXPECT_EQ(cleaned.breaks.size(), 16u);
    EXPECT_EQ(cleaned.due.size(), 10u);
    // One slot is enough to look at, since the list is made of identical copies.
    const Slot& s = cleaned.classes[0];
    EXPECT_EQ(s.title, "Intro to C");
    EXPECT_EQ(s.unit, "COMP1511");
    // White space is collapsed before the cut: "Programming Fundamentals" is 11 + 1 + 12 = 24
    // characters, so the limit falls exactly after the second word.
    EXPECT_EQ(s.label, "Programming Fundamentals");
    EXPECT_EQ(s.place, std::nullopt);
    // The end of 100 lies before the start of 500 and is raised to it, leaving a slot of no length
    // instead of a negative one.
    EXPECT_EQ(s.end, 500);
    EXPECT_EQ(s.hue, "#ABCDEF");
    EXPECT_EQ(s.id, std::nullopt);
    EXPECT_EQ(s.goal, std::nullopt);
    EXPECT_EQ(cleaned.due[0], (Due{"Essay", std::nullopt, std::nullopt, 42}));
    EXPECT_EQ(cleaned.unit, std::nullopt);
    EXPECT_EQ(cleaned.unit_label, std::string(24, 'L'));
    EXPECT_EQ(cleaned.tz_offset_min, 840);
    ASSERT_TRUE(cleaned.recording.has_value());
    EXPECT_EQ(cleaned.recording->label, "Week 3 lecture on graphs");

    // The offset is clamped on both sides: 900 became 840 above, and -1000 becomes -840.
    EXPECT_EQ(notch::sanitise(content_with([](NotchContent& c) { c.tz_offset_min = -1000; })).tz_offset_min,
              -840);
    // A blank recording label becomes empty text and the recording itself stays, unlike the
    // optional texts of a slot, which lose their value when blank.
    EXPECT_EQ(notch::sanitise(content_with([](NotchContent& c) {
                  c.recording = Recording{"  ", 1};
              })).recording->label,
              "");
}

TEST(NotchSanitise, SlotFieldsOneByOne) {
    struct Case {
        const char* name;
        std::function<void(Slot&)> raw;
        // An edit that does nothing therefore means the slot must come through unchanged.
        std::function<void(Slot&)> expected; // applied to the raw slot
    };
    // Each case touches one rule. The 128 accented characters take 256 bytes and are still kept,
    // so the id limit counts characters. A negative start time for progress is kept too: cleaning
    // orders start and end but leaves started and paused alone.
    const Case cases[] = {
        {"place kept as one line", [](Slot& s) { s.place = " Room\n 2 "; },
         [](Slot& s) { s.place = "Room 2"; }},
        {"goal kept as one line", [](Slot& s) { s.goal = "read\tch 3"; },
         [](Slot& s) { s.goal = "read ch 3"; }},
        {"lower-case hue kept", [](Slot& s) { s.hue = "#abcdef"; }, [](Slot&) {}},
        {"short hue dropped", [](Slot& s) { s.hue = "#abc"; }, [](Slot& s) { s.hue.reset(); }},
        {"hue without # dropped", [](Slot& s) { s.hue = "abcdef"; }, [](Slot& s) { s.hue.reset(); }},
        {"hue with a non-hex digit dropped", [](Slot& s) { s.hue = "#abcdeg"; },
         [](Slot& s) { s.hue.reset(); }},
        {"id kept unchanged", [](Slot& s) { s.id = " blk 1 "; }, [](Slot&) {}},
        {"empty id dropped", [](Slot& s) { s.id = ""; }, [](Slot& s) { s.id.reset(); }},
        {"128-character id kept", [](Slot& s) { s.id = repeat("é", 128); }, [](Slot&) {}},
        {"129-character id dropped", [](Slot& s) { s.id = std::string(129, 'i'); },
         [](Slot& s) { s.id.reset(); }},
        {"id with DEL dropped", [](Slot& s) { s.id = "a\x7f"; }, [](Slot& s) { s.id.reset(); }},
        {"id with a C1 control dropped", [](Slot& s) { s.id = "a\u0085"; }, [](Slot& s) { s.id.reset(); }},
        {"end before start raised", [](Slot& s) { s.start = 10, s.end = -10; }, [](Slot& s) { s.end = 10; }},
        {"times and flags kept", [](Slot& s) { s.started = -1, s.paused = 2, s.answered = true; },
         [](Slot&) {}},
        {"blank label dropped", [](Slot& s) { s.label = " \t"; }, [](Slot& s) { s.label.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Slot raw;
        c.raw(raw);
        // The copy must be taken after the raw edit and before the expected one; otherwise the
        // input would be missing from the expectation or the expected change would leak into the
        // input.
        Slot expected = raw;
        c.expected(expected);
        NotchContent content;
        content.blocks = {raw};
        // The comparison covers the whole slot, so a rule that also altered a neighbouring field
        // would fail here. If the block were dropped, at() would throw instead of reading past the
        // end.
        EXPECT_EQ(notch::sanitise(content).blocks.at(0), expected);
    }
}

TEST(NotchText, PlainMakesOneShortLine) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::string hundred = repeat("abcdefghij", 10);
    // Some literals are split because a hex escape takes in as many hex digits as follow, and b
    // and c are hex digits. The limit of 80 includes the ellipsis: 100 characters become 79 plus
    // one. In the trailing space case the first 79 characters are 78 x's and a space; the space is
    // trimmed, so the result has 79 characters in total.
    const Case cases[] = {
        {"already plain", "Week 3", "Week 3"},
        {"runs collapse and ends go", "  a \t\n b\r\nc  ", "a b c"},
        {"only spaces and tabs", " \t \t", ""},
        {"control characters separate",
         "a\x01\x02"
         "b\x7f"
         "c",
         "a b c"},
        {"C1 controls and Unicode spaces separate", "a\u0085b\u00a0c\u2003d\u3000e", "a b c d e"},
        {"zero-width space is not white space", "a\u200bb", "a\u200bb"},
        {"100 characters become 79 and an ellipsis", hundred, hundred.substr(0, 79) + "\u2026"},
        {"exactly 80 characters stay", hundred.substr(0, 80), hundred.substr(0, 80)},
        {"characters, not bytes, are counted", repeat("é", 80), repeat("é", 80)},
        {"cut text loses trailing space before the ellipsis",
         std::string(78, 'x') + " yz" + std::string(10, 'w'), std::string(78, 'x') + "\u2026"},
        {"invalid bytes become replacement characters",
         "a\xFF"
         "b",
         "a\uFFFDb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch::plain(c.input), c.expected);
    }
}

TEST(NotchText, UnitCodesAreCapitalsDigitsAndSingleHyphens) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    // Outer white space is trimmed first, then the rest must fit as it stands. A bad code gives no
    // value and is never corrected: small letters, a doubled or outer hyphen, an inner space and
    // an accented capital are each refused.
    const Case cases[] = {
        {"COMP1511", "COMP1511"},   {"  COMP1511 \t", "COMP1511"},
        {"MATH-1A", "MATH-1A"},     {"7", "7"},
        {"comp1511", std::nullopt}, {"A--B", std::nullopt},
        {"-AB", std::nullopt},      {"AB-", std::nullopt},
        {"AB 12", std::nullopt},    {"", std::nullopt},
        {"   ", std::nullopt},      {"ÉCOLE", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(notch::unit_code(c.input), c.expected);
    }
    // The limit is 48 characters, and a longer code is refused, not cut, because a shortened code
    // could name a different unit.
    EXPECT_EQ(notch::unit_code(std::string(48, 'A')), std::string(48, 'A'));
    EXPECT_EQ(notch::unit_code(std::string(49, 'A')), std::nullopt);
}

TEST(NotchText, UnitLabelsAndColours) {
    EXPECT_EQ(notch::unit_text(std::nullopt), std::nullopt);
    EXPECT_EQ(notch::unit_text(std::string("  ")), std::nullopt);
    EXPECT_EQ(notch::unit_text(std::string(" Data\tStructures ")), "Data Structures");
    // Cut at 24 characters, then trimmed: the space in position 24 goes.
    EXPECT_EQ(notch::unit_text(std::string("Introductory Programmin g")), "Introductory Programmin");

    // Each pair of hex digits is divided by 255: FF gives 1, 80 is 128 and gives 128/255, and 00
    // gives 0.
    const auto rgb = notch::hex_rgb("#FF8000");
    ASSERT_TRUE(rgb.has_value());
    EXPECT_DOUBLE_EQ((*rgb)[0], 1.0);
    EXPECT_DOUBLE_EQ((*rgb)[1], 128.0 / 255.0);
    EXPECT_DOUBLE_EQ((*rgb)[2], 0.0);
    // A colour is exactly # and six hex digits. One digit more or fewer is refused, and so is a
    // leading space, since nothing is trimmed here.
    for (const char* bad : {"#abc", "abcdef", "#abcdeg", "#abcdef0", "", "#", " #abcdef"})
        EXPECT_FALSE(notch::hex_rgb(bad).has_value()) << bad;
}
