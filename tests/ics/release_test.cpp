// Built against the calendar fetch compiled as a released program is: no test hook may let a
// loopback address through, whatever the environment says.
#include "ics.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(IcsRelease, ARefusedAddressStaysRefusedWhateverTheEnvironmentSays) {
    ::setenv("TUVORA_TEST_CONNECT_TO", "localhost:443:127.0.0.1:1,cal.example.test:443:127.0.0.1:1", 1);
    const ics::Hooks hooks = ics::Hooks::system(nullptr);
    EXPECT_TRUE(hooks.test_hosts.empty());
    for (const char* link :
         {"https://127.0.0.1/feed.ics", "https://localhost/feed.ics", "https://[::1]/feed.ics"}) {
        SCOPED_TRACE(link);
        auto url = ics::normalise_url(link);
        ASSERT_TRUE(url.ok());
        auto r = ics::check_public(*url, hooks);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), ics::k_private);
    }
    auto named = ics::check_public(*ics::normalise_url("https://cal.example.test/"), hooks);
    EXPECT_FALSE(named.ok());
}
