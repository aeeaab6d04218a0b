#include "updater/manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string fixture(const char* name) {
    std::ifstream in(std::string(TUVORA_FIXTURES) + "/update/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(Manifest, ReadsTheReleaseFixture) {
    auto m = updater::parse_manifest(fixture("latest.json"));
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->version, "0.9.11");
    EXPECT_EQ(m->notes, "Flash cards remember where you stopped.\nThe calendar loads faster.");
    EXPECT_EQ(m->pub_date, "2025-03-01T09:00:00Z");
    ASSERT_EQ(m->platforms.size(), 2u);
    EXPECT_EQ(m->platforms.at("linux-aarch64").url,
              "https://tuvora.marvosten.com/releases/Tuvora-0.9.11-linux-aarch64.tar.gz");
    EXPECT_TRUE(m->platforms.at("linux-x86_64").signature.starts_with("untrusted comment: "));
}

TEST(Manifest, BrokenManifestsNameWhatIsWrong) {
    const std::string entry = R"({"url": "https://h/a.tar.gz", "signature": "s"})";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"not JSON", "<html>", "failed to deserialize the update manifest: it is not JSON"},
        {"not an object", "[1]", "failed to deserialize the update manifest: expected an object"},
        {"no version", R"({"platforms": {}})", "the update manifest is missing field `version`"},
        {"version not text", R"({"version": 1, "platforms": {}})",
         "invalid type for `version` in the update manifest: expected a string"},
        {"version not semver", R"({"version": "1.2", "platforms": {}})", "the version `1.2` is not valid semver"},
        {"no platforms", R"({"version": "1.2.3"})", "the update manifest is missing field `platforms`"},
        {"notes not text", R"({"version": "1.2.3", "notes": 3, "platforms": {}})",
         "invalid type for `notes` in the update manifest: expected a string"},
        {"platform without url", R"({"version": "1.2.3", "platforms": {"linux-x86_64": {"signature": "s"}}})",
         "the update manifest is missing field `url` of platform `linux-x86_64`"},
        {"platform without signature", R"({"version": "1.2.3", "platforms": {"linux-x86_64": {"url": "https://h/a"}}})",
         "the update manifest is missing field `signature` of platform `linux-x86_64`"},
        {"plain http archive",
         R"({"version": "1.2.3", "platforms": {"linux-x86_64": {"url": "http://h/a", "signature": "s"}}})",
         "failed to deserialize the update manifest: the url of platform `linux-x86_64` is not https"},
        {"platform not an object", R"({"version": "1.2.3", "platforms": {"linux-x86_64": "x"}})",
         "invalid type for platform `linux-x86_64` in the update manifest: expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = updater::parse_manifest(c.text);
        ASSERT_FALSE(m.ok());
        EXPECT_EQ(m.error(), c.expected);
    }
    auto fine = updater::parse_manifest(R"({"version": "1.2.3", "notes": null, "platforms": {"x": )" + entry + "}}");
    ASSERT_TRUE(fine.ok()) << fine.error();
    EXPECT_EQ(fine->notes, "");
    EXPECT_EQ(fine->pub_date, std::nullopt);
}

TEST(Version, SemanticVersionPrecedence) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"0.9.10", "0.9.9", 1},
        {"0.9.10", "0.10.0", -1},
        {"1.0.0", "1.0.0", 0},
        {"1.0.0+build.5", "1.0.0", 0},
        {"1.0.0-alpha", "1.0.0", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-rc.1", "1.0.0-beta.11", 1},
        {"2.0.0", "10.0.0", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        auto a = updater::parse_version(c.a);
        auto b = updater::parse_version(c.b);
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_EQ(updater::compare(*a, *b), c.expected);
        EXPECT_EQ(updater::compare(*b, *a), -c.expected);
    }
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "v1.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(updater::parse_version(bad).ok());
    }
}

TEST(Manifest, ANewerVersionForThisPlatformIsARelease) {
    auto m = updater::parse_manifest(fixture("latest.json"));
    ASSERT_TRUE(m.ok());
    struct Case {
        const char* current;
        const char* platform;
        bool release;
        std::string error;
    };
    const Case cases[] = {
        {"0.9.10", "linux-x86_64", true, ""},
        {"0.9.11-rc.1", "linux-aarch64", true, ""},
        {"0.9.11", "linux-x86_64", false, ""},
        {"1.0.0", "linux-x86_64", false, ""},
        {"0.9.10", "linux-riscv64", false, "the platform `linux-riscv64` was not found in the response `platforms` object"},
        {"dev", "linux-x86_64", false, "the version `dev` is not valid semver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " on " + c.platform);
        auto r = updater::newer_release(*m, c.current, c.platform);
        if (!c.error.empty()) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_EQ(r->has_value(), c.release);
        if (c.release) {
            EXPECT_EQ((*r)->version, "0.9.11");
            EXPECT_EQ((*r)->current_version, c.current);
            EXPECT_EQ((*r)->url, m->platforms.at(c.platform).url);
        }
    }
    EXPECT_TRUE(updater::platform_key().starts_with("linux-"));
}
