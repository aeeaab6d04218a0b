// Small builders for feeds in the widget tests, so that each case states only the times it is about.
#pragma once

#include "feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace widgets::testing {

inline Instant at(const char* text) {
    auto instant = parse_instant(text);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile
    // here. Unreadable text marks the test as failed, and it goes on with a default Instant.
    EXPECT_TRUE(instant) << text;
    return instant.value_or(Instant{});
}

inline Instant plus(Instant t, std::chrono::milliseconds d) {
    return t + d;
}

inline ClassItem lesson(std::string unit, std::string title, Instant start, Instant end,
                        std::optional<UnitColor> color = std::nullopt,
                        std::optional<std::string> where = std::nullopt) {
    // The argument order differs from the parameters: ClassItem takes the place before the times,
    // while callers give it last since few need it.
    return ClassItem{std::move(unit), std::move(title), std::move(where), start, end, std::move(color)};
}

inline DueItem deadline(std::string unit, std::string name, Instant due,
                        std::optional<double> weight = std::nullopt,
                        std::optional<UnitColor> color = std::nullopt) {
    return DueItem{std::move(unit), std::move(name), due, weight, std::move(color)};
}

inline Loaded feed(std::vector<ClassItem> classes, std::vector<DueItem> due = {},
                   std::optional<std::string> week = std::nullopt,
                   std::optional<std::int64_t> cards = std::nullopt) {
    Feed f;
    // A fixed moment, so two feeds built from the same arguments compare equal.
    f.at = at("2026-03-09T00:00:00Z");
    f.classes = std::move(classes);
    f.due = std::move(due);
    f.week = std::move(week);
    f.cards = cards;
    return f;
}

// The light scheme's colour comes first, then the dark one's.
inline const UnitColor kMagenta{"#A91991", "#EA86D9"};
inline const UnitColor kOlive{"#4D7812", "#A0DF49"};

} // namespace widgets::testing
