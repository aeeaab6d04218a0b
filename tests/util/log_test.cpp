/*
 * Follows records from the logging calls to a sink that is set and cleared for the whole program,
 * with a minimum level deciding which get through.
 */
#include "log.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Log, NothingIsFormattedWithoutASinkAndRecordsReachAnAttachedOne) {
    tlog::set_sink({});
    EXPECT_FALSE(tlog::enabled(tlog::Level::Error));

    std::vector<tlog::Record> seen;
    tlog::set_sink([&](const tlog::Record& r) { seen.push_back(r); }, tlog::Level::Info);
    tlog::debug("app_lib::test", "hidden {}", 1);
    tlog::warn("app_lib::test", "refused a link with scheme {}", "http");
    // The sink holds seen by reference, so it is detached before seen goes away.
    tlog::set_sink({});
    tlog::warn("app_lib::test", "after detach");

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].level, tlog::Level::Warn);
    EXPECT_EQ(seen[0].target, "app_lib::test");
    EXPECT_EQ(seen[0].text, "refused a link with scheme http");
}
