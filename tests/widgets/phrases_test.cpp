/*
 * Checks how widget colours and short texts come out, by running tables of inputs through the
 * palette, phrase and LocalTime functions. The colour tests go from parsing a hex string to
 * choosing one half of a light and dark pair. The text tests pass a fixed instant, and where
 * needed a LocalTime built from a named locale and zone, so the machine's own settings should not
 * decide a result. The tables hold their cases at the edges: rounding, overflow, empty input and
 * the twelve-hour switch.
 */
#include "phrases.h"
#include "widgets/support.h"

#include <gtest/gtest.h>

using namespace widgets;
using namespace widgets::testing;
using namespace std::chrono_literals;

TEST(WidgetPalette, HexReadsTheLastSixDigitsOrGivesGrey) {
    const Rgba grey = rgb255(0x88, 0x88, 0x88);
    struct Case {
        const char* name;
        const char* input;
        Rgba expected;
    };
    // Number signs are trimmed at the ends only, and the rest must parse whole as a hex number of
    // at most 64 bits. The low 24 bits then give the colour: FFA91991 keeps A91991, which is 169,
    // 25, 145. FF alone is 0000FF, so red and green are zero.
    const Case cases[] = {
        {"with a number sign", "#A91991", rgb255(169, 25, 145)},
        {"without one", "A91991", rgb255(169, 25, 145)},
        {"lower case, two signs in front and one behind", "##a91991#", rgb255(169, 25, 145)},
        {"a lone number sign", "#", grey},
        {"empty", "", grey},
        {"letters that are not hex", "#GHIJKL", grey},
        {"a sign inside", "#A9#991", grey},
        {"eight digits: the last six count", "#FFA91991", rgb255(169, 25, 145)},
        {"short: the missing high digits are zero", "#FF", rgb255(0, 0, 255)},
        {"a plus sign", "+A91991", rgb255(169, 25, 145)},
        {"a minus sign on zero", "-000000", rgb255(0, 0, 0)},
        {"a minus sign on anything else", "-A91991", grey},
        {"a sign alone", "+", grey},
        {"sixteen digits still fit", "#00000000FFA91991", rgb255(169, 25, 145)},
        {"seventeen digits overflow", "#1FFFFFFFFFFA91991", grey},
        {"blanks", " #A91991", grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(palette::hex(c.input), c.expected);
    }
}

TEST(WidgetPalette, UnitColourFollowsTheScheme) {
    struct Case {
        const char* name;
        std::optional<UnitColor> color;
        Scheme scheme;
        Rgba expected;
    };
    // The first half of a pair serves the light scheme and the second the dark one. Without a pair
    // the scheme's secondary colour stands in.
    const Case cases[] = {
        {"no pair, light", std::nullopt, Scheme::Light, palette::secondary(Scheme::Light)},
        {"no pair, dark", std::nullopt, Scheme::Dark, palette::secondary(Scheme::Dark)},
        {"sample pair, light", kMagenta, Scheme::Light, palette::hex("#A91991")},
        {"sample pair, dark", kMagenta, Scheme::Dark, palette::hex("#EA86D9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(palette::unit(c.color, c.scheme), c.expected);
    }
    EXPECT_EQ(palette::crimson(), rgb255(216, 59, 78));
}

TEST(WidgetPhrase, UntilCountsWholeMinutesRoundedUp) {
    LocalTime local("en_US", "UTC");
    const Instant now = at("2026-03-09T21:05:00Z");
    struct Case {
        const char* name;
        Instant date;
        std::string expected;
    };
    // Any started minute counts as a whole one, so 59 min 1 s becomes 60 and reads as an hour with
    // no minute part. From exactly 12 hours the phrase changes to weekday and time: Monday 21:05
    // plus 12 h is Tuesday 9:05.
    const Case cases[] = {
        {"30 seconds ahead", now + 30s, "in 1 min"},
        {"exactly now", now, "now"},
        {"in the past", now - 3h, "now"},
        {"a millisecond ahead", now + 1ms, "in 1 min"},
        {"59 minutes", now + 59min, "in 59 min"},
        {"59 minutes and 1 second rounds up to an hour", now + 59min + 1s, "in 1 h"},
        {"90 minutes", now + 90min, "in 1 h 30 min"},
        {"11 h 59 min", now + 11h + 59min, "in 11 h 59 min"},
        {"exactly 12 hours: the weekday form", now + 12h, "Tue 9:05\u202FAM"},
        {"three days", now + 72h, "Thu 9:05\u202FPM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(phrase::until(c.date, now, local), c.expected);
    }
}

TEST(WidgetLocalTime, FormatsInTheLocaleAndZoneGiven) {
    const Instant t = at("2026-03-10T09:05:00Z");
    struct Case {
        const char* locale;
        const char* zone;
        std::string weekday_time;
        std::string time;
    };
    // One instant, 09:05 UTC, is 20:05 in Sydney and 10:05 in Berlin. Codeset and modifier
    // suffixes such as .UTF-8@euro must be accepted, and C formats like en_US. The space before AM
    // or pm is the narrow no-break U+202F.
    const Case cases[] = {
        {"en_US", "UTC", "Tue 9:05\u202FAM", "9:05\u202FAM"},
        {"en_AU.UTF-8", "Australia/Sydney", "Tue 8:05\u202Fpm", "8:05\u202Fpm"},
        {"en_GB", "Europe/London", "Tue 09:05", "09:05"},
        {"de_DE.UTF-8@euro", "Europe/Berlin", "Di., 10:05", "10:05"},
        {"C", "UTC", "Tue 9:05\u202FAM", "9:05\u202FAM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        LocalTime local(c.locale, c.zone);
        EXPECT_EQ(local.weekday_time(t), c.weekday_time);
        EXPECT_EQ(local.time(t), c.time);
        EXPECT_EQ(phrase::ends(t, local), "ends " + c.time);
    }
}

TEST(WidgetPhrase, UpperCaseIgnoresTheLocale) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Full case mapping can lengthen the text, as ß becomes SS. The i must give a plain I, where
    // Turkish rules would give a dotted one.
    const Case cases[] = {
        {"Next up", "NEXT UP"},
        {"On now", "ON NOW"},
        {"straße", "STRASSE"},
        {"istanbul", "ISTANBUL"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(phrase::upper(c.input), c.expected);
    }
}

TEST(WidgetPhrase, CardsAndWeights) {
    struct CardCase {
        std::optional<std::int64_t> cards;
        std::optional<std::string> expected;
    };
    const CardCase card_cases[] = {
        {std::nullopt, std::nullopt}, {0, std::nullopt}, {-3, std::nullopt}, {1, "1 card due"},
        {7, "7 cards due"},
    };
    for (const auto& c : card_cases) {
        // -99 marks the case without a value in the trace; it must not be used as a real count in
        // the table.
        SCOPED_TRACE(c.cards.value_or(-99));
        EXPECT_EQ(phrase::cards_due(c.cards), c.expected);
    }

    struct WeightCase {
        double weight;
        const char* expected;
    };
    // Halves round away from zero: 12.5 gives 13 and -2.5 gives -3. The 1e20 case exceeds a 64-bit
    // integer and must still print in full, without an exponent.
    const WeightCase weight_cases[] = {
        {20, "\u00B7 20%"},
        {12.5, "\u00B7 13%"},
        {12.49, "\u00B7 12%"},
        {0.5, "\u00B7 1%"},
        {-2.5, "\u00B7 -3%"},
        {0, "\u00B7 0%"},
        {1e20, "\u00B7 100000000000000000000%"},
    };
    for (const auto& c : weight_cases) {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(phrase::weight(c.weight), c.expected);
    }
}
