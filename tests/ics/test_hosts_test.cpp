// The test build's side of the connect-to hook: named hosts pass the address check with the mapped
// address, and only they.
#include "ics.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(IcsTestBuild, HostsSentToALoopbackServerPassTheAddressCheck) {
    ::setenv("TUVORA_TEST_CONNECT_TO", "Cal.Example.test:443:127.0.0.1:4443", 1);
    const ics::Hooks hooks = ics::Hooks::system(nullptr);
    ::unsetenv("TUVORA_TEST_CONNECT_TO");
    auto passed = ics::check_public(*ics::normalise_url("https://cal.example.test/feed.ics"), hooks);
    ASSERT_TRUE(passed.ok()) << passed.error();
    ASSERT_EQ(passed->size(), 1u);
    EXPECT_EQ(passed->front().text(), "127.0.0.1");
    auto other = ics::check_public(*ics::normalise_url("https://127.0.0.1/feed.ics"), hooks);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error(), ics::k_private);
}
