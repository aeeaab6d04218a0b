// Seeded random input for the readers of outside text: page heads, tidied text and the approvals file.
// Run under the sanitizers of the test build; a crash, a sanitizer report or a broken invariant fails.
#include "ics.h"
#include "refs.h"

#include "util/text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Pieces that steer the readers into their interesting paths, mixed with random bytes.
const std::vector<std::string> k_pieces = {
    "<title",
    "<TITLE>",
    "</title",
    "<titlebar>",
    ">",
    "/",
    " ",
    "\t",
    "\n",
    "<meta",
    "name=",
    "property=",
    "itemprop=",
    "content=",
    "\"",
    "'",
    "og:title",
    "og:site_name",
    "author",
    "citation_author",
    "date",
    "dc.date",
    "article:published_time",
    "&",
    ";",
    "&amp;",
    "&#",
    "&#x",
    "&#x+",
    "&#1114111;",
    "&#xD800;",
    "&nbsp;",
    "\xEF\xBB\xBF",
    "\xE2\x80\x83",
    "\xC3",
    "\xFF",
    "{\"hosts\":[",
    "]",
    "}",
    "[[",
    ",",
    "\"a.b\"",
    "null",
    "\\u0000",
    "\\ud800",
    std::string(1, '\0'),
    std::string(310, 'x'),
};

std::string random_text(std::mt19937& rng) {
    std::string out;
    const int parts = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < parts; ++i) {
        if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
            const int n = std::uniform_int_distribution<int>(1, 8)(rng);
            for (int j = 0; j < n; ++j)
                out += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        } else {
            out += k_pieces[std::uniform_int_distribution<std::size_t>(0, k_pieces.size() - 1)(rng)];
        }
    }
    return out;
}

} // namespace

TEST(FetchFuzz, RandomPagesTextsAndApprovalFilesNeverBreakTheReaders) {
    std::mt19937 rng(20261216);
    const auto url = *ics::normalise_url("https://www.example.com/page");
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random_text(rng);
        SCOPED_TRACE(i);

        const auto tidy = refs::tidy_title(text);
        EXPECT_LE(util::first_chars(tidy, 301).size(), tidy.size());
        EXPECT_EQ(util::first_chars(tidy, 300).size(), tidy.size());
        if (util::is_valid_utf8(text)) {
            EXPECT_TRUE(util::is_valid_utf8(tidy));
        }

        const auto page = refs::page_from_html(url, text);
        EXPECT_EQ(page.untitled, page.title.empty());
        EXPECT_FALSE(page.site.empty());
        EXPECT_EQ(util::first_chars(page.title, 300).size(), page.title.size());

        for (const auto& host : ics::approvals_from_text(text)) {
            EXPECT_FALSE(host.empty());
            EXPECT_LE(host.size(), ics::k_max_host_key);
        }
        // Whatever the hosts, the file written for them reads back as the same set or as empty.
        const auto hosts = ics::approvals_from_text(text);
        const auto again = ics::approvals_from_text(ics::approvals_text(hosts));
        EXPECT_TRUE(again == hosts || again.empty());

        (void)ics::normalise_url(text);
    }
}
