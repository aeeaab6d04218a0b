#include "ics.h"

#include "util/files.h"

#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

ics::Url url_of(const std::string& link) {
    auto u = ics::normalise_url(link);
    EXPECT_TRUE(u.ok()) << link;
    return u.ok() ? *u : ics::Url{};
}

ics::Address addr(const std::string& text) {
    auto a = ics::Address::parse(text, 443);
    EXPECT_TRUE(a.has_value()) << text;
    return a.value_or(ics::Address{});
}

} // namespace

TEST(IcsLink, NormalisesTheLinkOrRefusesWithTheLinkMessage) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected; // nullptr: refused
    };
    const Case cases[] = {
        {"webcal in capitals is fetched over https", "WEBCAL://cal.example.com/a.ics",
         "https://cal.example.com/a.ics"},
        {"webcal in lower case", "webcal://cal.example.com/a.ics", "https://cal.example.com/a.ics"},
        {"https in capitals", "HTTPS://Cal.Example.COM/x", "https://cal.example.com/x"},
        {"surrounding spaces are trimmed", "  \t https://cal.example.com/a.ics \n",
         "https://cal.example.com/a.ics"},
        {"the default port is dropped", "https://cal.example.com:443/a", "https://cal.example.com/a"},
        {"another port stays", "https://cal.example.com:8443/a", "https://cal.example.com:8443/a"},
        {"dot segments are removed", "https://cal.example.com/a/../b.ics?x=1#f", "https://cal.example.com/b.ics?x=1#f"},
        {"a space inside is not a link", "https://cal.example.com/my cal.ics", nullptr},
        {"webcals is not webcal", "webcals://cal.example.com/a.ics", nullptr},
        {"http", "http://cal.example.com/a.ics", nullptr},
        {"user name", "https://me@cal.example.com/a.ics", nullptr},
        {"user and password", "https://me:secret@cal.example.com/a.ics", nullptr},
        {"password only", "https://:secret@cal.example.com/a.ics", nullptr},
        {"no scheme", "cal.example.com/a.ics", nullptr},
        {"empty", "   ", nullptr},
        {"ftp", "ftp://cal.example.com/a.ics", nullptr},
        {"not a URL", "https://exa mple.com/", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ics::normalise_url(c.input);
        if (!c.expected) {
            ASSERT_FALSE(r.ok()) << r->text;
            EXPECT_EQ(r.error(), ics::k_bad_link);
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(r->text, c.expected);
        }
    }
}

TEST(IcsAddress, RefusesEveryPrivateRangeAtItsEdgesAndPassesTheNeighbours) {
    struct Case {
        const char* address;
        bool refused;
    };
    const Case cases[] = {
        {"0.0.0.0", true},
        {"0.255.255.255", true},
        {"1.0.0.0", false},
        {"9.255.255.255", false},
        {"10.0.0.0", true},
        {"10.255.255.255", true},
        {"11.0.0.0", false},
        {"100.63.255.255", false},
        {"100.64.0.0", true},
        {"100.127.255.255", true},
        {"100.128.0.0", false},
        {"126.255.255.255", false},
        {"127.0.0.0", true},
        {"127.255.255.255", true},
        {"128.0.0.0", false},
        {"169.253.255.255", false},
        {"169.254.0.0", true},
        {"169.254.255.255", true},
        {"169.255.0.0", false},
        {"172.15.255.255", false},
        {"172.16.0.0", true},
        {"172.31.255.255", true},
        {"172.32.0.0", false},
        {"191.255.255.255", false},
        {"192.0.0.0", true},
        {"192.0.0.255", true},
        {"192.0.1.0", false},
        {"192.0.2.0", true},
        {"192.0.2.255", true},
        {"192.0.3.0", false},
        {"192.167.255.255", false},
        {"192.168.0.0", true},
        {"192.168.255.255", true},
        {"192.169.0.0", false},
        {"198.17.255.255", false},
        {"198.18.0.0", true},
        {"198.19.255.255", true},
        {"198.20.0.0", false},
        {"198.51.99.255", false},
        {"198.51.100.0", true},
        {"198.51.100.255", true},
        {"198.51.101.0", false},
        {"203.0.112.255", false},
        {"203.0.113.0", true},
        {"203.0.113.255", true},
        {"203.0.114.0", false},
        {"223.255.255.255", false},
        {"224.0.0.0", true},
        {"255.255.255.255", true},
        {"8.8.8.8", false},
        // IPv6: only 2000::/3 is public, less three ranges inside it.
        {"::", true},
        {"::1", true},
        {"::ffff:8.8.8.8", true},
        {"::ffff:127.0.0.1", true},
        {"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"2000::", false},
        {"2001::", true},
        {"2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"2001:200::", false},
        {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", false},
        {"2001:db8::", true},
        {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"2001:db9::", false},
        {"2001:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
        {"2002::", true},
        {"2002:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"2003::", false},
        {"2001:4860:4860::8888", false},
        {"3fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
        {"4000::", true},
        {"fc00::", true},
        {"fe80::1", true},
        {"ff02::1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ics::refused_address(addr(c.address)), c.refused);
    }
}

TEST(IcsAddress, LiteralsAreCheckedWithoutALookupAndNamesThroughTheResolver) {
    int lookups = 0;
    ics::Hooks hooks;
    hooks.resolve = [&lookups](const std::string& host,
                               std::uint16_t) -> std::optional<std::vector<ics::Address>> {
        ++lookups;
        if (host == "mixed.example.com")
            return std::vector<ics::Address>{addr("93.184.216.34"), addr("10.1.2.3")};
        if (host == "public.example.com")
            return std::vector<ics::Address>{addr("93.184.216.34"), addr("2606:2800:220:1::1")};
        if (host == "empty.example.com")
            return std::vector<ics::Address>{};
        return std::nullopt;
    };
    struct Case {
        const char* link;
        const char* error; // nullptr: passes
        int lookups;
    };
    const Case cases[] = {
        {"https://127.0.0.1/", "That link points at a private network address", 0},
        {"https://[::1]/", "That link points at a private network address", 0},
        {"https://[::ffff:127.0.0.1]/", "That link points at a private network address", 0},
        {"https://8.8.8.8/", nullptr, 0},
        {"https://[2001:4860:4860::8888]:8443/", nullptr, 0},
        {"https://mixed.example.com/", "That link points at a private network address", 1},
        {"https://public.example.com/", nullptr, 1},
        {"https://empty.example.com/", "Couldn't find that calendar's server", 1},
        {"https://nowhere.example.com/", "Couldn't find that calendar's server", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        lookups = 0;
        auto r = ics::check_public(url_of(c.link), hooks);
        if (c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_FALSE(r->empty());
        }
        EXPECT_EQ(lookups, c.lookups);
    }
}

TEST(IcsAddress, AShortenedLoopbackNameIsRefusedThroughTheSystemResolver) {
    // "127.1" is not an address literal; the system's resolver reads it as 127.0.0.1.
    ics::Url url;
    url.text = "https://127.1/";
    url.host = "127.1";
    ics::Hooks hooks;
    auto r = ics::check_public(url, hooks);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), ics::k_private);
    // Written in a link, the parser already turns it into the literal, which is refused as well.
    auto literal = ics::check_public(url_of("https://127.1/"), hooks);
    ASSERT_FALSE(literal.ok());
    EXPECT_EQ(literal.error(), ics::k_private);
}

TEST(IcsGate, HostKeysIgnoreCaseTrailingDotAndTheDefaultPort) {
    struct Case {
        const char* link;
        const char* key;
    };
    const Case cases[] = {
        {"https://Calendar.Example.COM./feed.ics", "calendar.example.com"},
        {"https://calendar.example.com/feed.ics", "calendar.example.com"},
        {"https://calendar.example.com:443/feed.ics", "calendar.example.com"},
        {"https://calendar.example.com:8443/feed.ics", "calendar.example.com:8443"},
        {"https://[2001:4860::1]:8443/x", "[2001:4860::1]:8443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(ics::feed_host(url_of(c.link)), c.key);
    }
}

TEST(IcsGate, LinkCapsAllowFiveHundredTwelveBytesAndTwoHundredFiftySixOfQuery) {
    const std::string base = "https://cal.example.com/";
    struct Case {
        const char* name;
        std::string link;
        bool ok;
    };
    const Case cases[] = {
        {"512 bytes", base + std::string(512 - base.size(), 'a'), true},
        {"513 bytes", base + std::string(513 - base.size(), 'a'), false},
        {"256 of query", base + "?" + std::string(256, 'q'), true},
        {"257 of query", base + "?" + std::string(257, 'q'), false},
        {"query and fragment share 256", base + "?" + std::string(200, 'q') + "#" + std::string(56, 'f'),
         true},
        {"query and fragment over 256", base + "?" + std::string(200, 'q') + "#" + std::string(57, 'f'),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ics::check_caps(url_of(c.link));
        EXPECT_EQ(r.ok(), c.ok);
        if (!r.ok()) {
            EXPECT_EQ(r.error(), ics::k_too_long);
        }
    }
}

TEST(IcsGate, TwentyFetchesPassInTenMinutesAndTheWindowSlides) {
    ics::GateState state;
    state.approved.insert("cal.example.com");
    const auto url = url_of("https://cal.example.com/a.ics");
    const ics::Instant t0{};
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ics::gate(url, state, t0 + std::chrono::seconds(i)).verdict, ics::Verdict::Approved);
    }
    auto refused = ics::gate(url, state, t0 + 100s);
    EXPECT_EQ(refused.verdict, ics::Verdict::Refused);
    EXPECT_EQ(refused.message, ics::k_too_many);
    // The refusal was not recorded: once the oldest is 600 s old, exactly one more passes.
    EXPECT_EQ(ics::gate(url, state, t0 + 600s).verdict, ics::Verdict::Approved);
    EXPECT_EQ(ics::gate(url, state, t0 + 600s).verdict, ics::Verdict::Refused);
    EXPECT_EQ(ics::gate(url, state, t0 + 601s).verdict, ics::Verdict::Approved);
}

TEST(IcsGate, ALengthRefusalIsNotCountedButAConsentIs) {
    ics::GateState state;
    const ics::Instant t0{};
    const auto long_link = url_of("https://cal.example.com/?" + std::string(300, 'q'));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(ics::gate(long_link, state, t0).message, ics::k_too_long);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ics::gate(url_of("https://new.example.com/"), state, t0).verdict,
                  ics::Verdict::NeedsConsent);
    EXPECT_EQ(state.new_hosts_asked, 5u);
    // A sixth new host is refused without asking; approved hosts are still let through.
    auto sixth = ics::gate(url_of("https://sixth.example.com/"), state, t0);
    EXPECT_EQ(sixth.verdict, ics::Verdict::Refused);
    EXPECT_EQ(sixth.message, ics::k_too_many_hosts);
    state.approved.insert("known.example.com");
    EXPECT_EQ(ics::gate(url_of("https://known.example.com/"), state, t0).verdict, ics::Verdict::Approved);
    // Five consents, one budget refusal and one approval: seven of twenty counted.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(ics::gate(url_of("https://known.example.com/"), state, t0).verdict, ics::Verdict::Approved);
    EXPECT_EQ(ics::gate(url_of("https://known.example.com/"), state, t0).message, ics::k_too_many);
}

TEST(IcsApprovals, StoredEntriesAreCleaned) {
    struct Case {
        const char* name;
        std::string text;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"padded capitals, empty and too long",
         R"({"hosts":["  Cal.Example.COM  ", "", ")" + std::string(300, 'a') + R"("]})",
         {"cal.example.com"}},
        {"264 bytes kept", R"({"hosts":[")" + std::string(264, 'b') + R"("]})", {std::string(264, 'b')}},
        {"the list inside an array",
         R"([["one.example.com","two.example.com"]])",
         {"one.example.com", "two.example.com"}},
        {"not JSON", "hosts: a.example.com", {}},
        {"trailing text", R"({"hosts":["a.example.com"]} x)", {}},
        {"trailing white space", "{\"hosts\":[\"a.example.com\"]}\n\n", {"a.example.com"}},
        {"a number among the hosts", R"({"hosts":["a.example.com", 3]})", {}},
        {"no hosts key", R"({"servers":["a.example.com"]})", {}},
        {"hosts not a list", R"({"hosts":"a.example.com"})", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ics::approvals_from_text(c.text), c.expected);
    }
}

TEST(IcsApprovals, AreWrittenWholeSortedAndPrivateReplacingAnUnreadableFile) {
    TempDir dir;
    const auto data = dir.path() / "data" / "com.marvosten.tuvora";
    EXPECT_TRUE(ics::read_approvals(data).empty());
    std::filesystem::create_directories(data);
    dir.write("data/com.marvosten.tuvora/calendar-hosts.json", "not json at all");
    EXPECT_TRUE(ics::read_approvals(data).empty());

    ics::write_approvals(data, {"b.example.com", "a.example.com:8443"});
    EXPECT_EQ(util::read_text(data / "calendar-hosts.json"),
              "{\n  \"hosts\": [\n    \"a.example.com:8443\",\n    \"b.example.com\"\n  ]\n}");
    EXPECT_EQ(ics::read_approvals(data), (std::set<std::string>{"a.example.com:8443", "b.example.com"}));
    struct stat st {};
    ASSERT_EQ(::stat((data / "calendar-hosts.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing is left beside it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(data))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST(IcsApprovals, AFailedWriteIsLoggedAndTheApprovalStillHolds) {
    TempDir dir;
    // A file where the data folder should be: the folder cannot be made.
    dir.write("blocked", "x");
    LogRecorder log;
    ics::write_approvals(dir.path() / "blocked" / "data", {"a.example.com"});
    ASSERT_EQ(log.texts(tlog::Level::Warn).size(), 1u);
    EXPECT_TRUE(log.texts(tlog::Level::Warn)[0].starts_with("couldn't record the approved calendar host ("));
}

TEST(IcsCalendar, TheCalendarTestTakesTheTypeOrAnUpperCaseBeginning) {
    struct Case {
        const char* name;
        const char* type;
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"calendar type", "Text/Calendar; charset=utf-8", "anything", true},
        {"byte-order mark, blank line, text/plain", "text/plain", "\xEF\xBB\xBF\r\n\r\nBEGIN:VCALENDAR\r\n",
         true},
        {"two marks", "", "\xEF\xBB\xBF\xEF\xBB\xBF BEGIN:VCALENDAR", true},
        {"lower case", "text/plain", "begin:vcalendar\r\n", false},
        {"html", "text/html", "<html>", false},
        {"empty", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ics::looks_like_ics(c.type, c.text), c.expected);
    }
}

TEST(IcsConsent, TheDialogTextNamesTheHostKey) {
    EXPECT_EQ(
        ics::consent_message("cal.example.com:8443"),
        "Tuvora wants to download a calendar from cal.example.com:8443.\n\nAllow this only if you just added "
        "or refreshed a calendar subscription. If you did not, choose Don't allow: something in the app may "
        "be trying to send your notes to that server.");
}
