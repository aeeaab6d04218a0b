/*
 * Checks how the text of a web page becomes a reference, using fixed strings and no network. The
 * tests follow the work from the inside out: tidying a piece of text, taking one attribute out of
 * a tag, then reading a whole page, which relies on both kinds of result. A last test covers the
 * reference made when there is no page to read. The tests share no state; most are tables whose
 * rows are named in the failure trace.
 */
#include "refs.h"

#include <gtest/gtest.h>

namespace {

// A helper that returns a value cannot use ASSERT, which returns nothing. A bad link is therefore
// recorded as a failure, and an empty Url lets the test run on without reading a missing result.
ics::Url url_of(const std::string& link) {
    auto u = ics::normalise_url(link);
    EXPECT_TRUE(u.ok()) << link;
    return u.ok() ? *u : ics::Url{};
}

} // namespace

// The rows fix the order of the steps: references are decoded before white space is folded, and
// the end is trimmed again after the cut. With 299 letters, a space and a y, the cut keeps the
// space as character 300 and the trim then leaves 299. A reference that cannot be decoded stays as
// written. The semicolon may be at most the twelfth character after the ampersand: # with ten
// digits passes, with eleven it does not.
TEST(RefsTidy, DecodesReferencesFoldsWhiteSpaceAndCuts) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"named and numeric", "  A &amp; B&#8211;C  ", "A & B\u2013C"},
        {"all names", "&lt;&gt;&quot;&apos;a&nbsp;b", "<>\"'a b"},
        {"names are lower case only", "&AMP; &Lt;", "&AMP; &Lt;"},
        {"hexadecimal either case", "&#x41;&#X42;&#x+43;&#+68;", "ABCD"},
        {"surrogates are not characters", "&#xD800;", "&#xD800;"},
        {"beyond Unicode", "&#x110000;", "&#x110000;"},
        {"semicolon within twelve", "&#0000000065;x &#00000000065;", "Ax &#00000000065;"},
        {"unknown name", "&copy; &;", "&copy; &;"},
        {"empty number", "&#; &#x;", "&#; &#x;"},
        {"bare ampersand", "Tom & Jerry", "Tom & Jerry"},
        {"decoded spaces fold too", "a&#x20;&#x20; b", "a b"},
        {"Unicode white space", "a\u2003\u3000b\u00a0\u2028c\u0085d", "a b c d"},
        {"tabs and new lines", "\n\tTitle\r\n of\tpage\n", "Title of page"},
        {"500 characters become 300", std::string(500, 'x'), std::string(300, 'x')},
        {"cut then trimmed", std::string(299, 'x') + " y", std::string(299, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refs::tidy_title(c.input), c.expected);
    }
    // The cut counts characters, not bytes.
    std::string in, out;
    // Each letter takes two bytes in UTF-8, so 602 bytes go in and 600 are expected. A cut at 300
    // bytes would leave only 150 letters.
    for (int i = 0; i < 301; ++i)
        in += "\u00e9";
    for (int i = 0; i < 300; ++i)
        out += "\u00e9";
    EXPECT_EQ(refs::tidy_title(in), out);
}

// A name counts only at the start or after white space, so data-content is passed over. A quoted
// value ends at the same kind of quote that opened it, or at the end of the tag if none follows; a
// bare value ends at white space. A space before the equals sign means no match, and no match
// gives an empty string.
TEST(RefsAttr, FindsQuotedAndBareValuesAfterABoundary) {
    struct Case {
        const char* tag;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"<meta name=\"Author\" content=\"Ada Lovelace\"", "content", "Ada Lovelace"},
        {"<meta name='a' content='it\"s'", "content", "it\"s"},
        {"<meta content=bare value", "content", "bare"},
        {"<meta content=\"unterminated", "content", "unterminated"},
        {"<meta data-content=\"no\" content=\"yes\"", "content", "yes"},
        {"<meta content = \"spaced\"", "content", ""},
        {"<meta\tcontent=\"tab\"", "content", "tab"},
        {"<meta name=\"x\"", "content", ""},
        {"content=\"at the start\"", "content", "at the start"},
        {"<meta CONTENT=\"Kept Case\"", "content", "Kept Case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string tag = c.tag;
        std::string lower = tag;
        // Lowering byte by byte keeps both strings the same length, so a position found in the
        // lowered tag also fits the original, whose capitals the value keeps. The cast is needed
        // because tolower is undefined for negative char values.
        for (auto& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(refs::attr(lower, tag, c.name), c.expected);
    }
}

TEST(RefsPage, ReadsTitleSiteAuthorAndDateFromTheHead) {
    const auto url = url_of("https://www.www.news.example.com/story?id=1");
    struct Case {
        const char* name;
        std::string page;
        refs::RefPage expected;
    };
    const std::string u = url.text;
    // Choices follow a fixed preference, not the order in the page: date beats dc.date although it
    // comes second. A tag's name hides its property, so the description tag gives no author. An
    // unclosed title counts as none, and og:site_name replaces the host as the site.
    const Case cases[] = {
        {"title element with attributes",
         "<html><head><title data-x=1>  A &amp; B&#8211;C  </title>",
         {u, "A & B\u2013C", "news.example.com", "", "", false}},
        {"a titlebar element is skipped",
         "<titlebar>no</titlebar><TITLE>Real</TITLE>",
         {u, "Real", "news.example.com", "", "", false}},
        {"title followed by a slash", "<title/>Odd</title>", {u, "Odd", "news.example.com", "", "", false}},
        {"no closing tag", "<title>Never closed", {u, "", "news.example.com", "", "", true}},
        {"og:title stands in",
         "<meta property=\"og:title\" content=\"From OG\"><meta property=\"og:site_name\" content=\"The "
         "News\">",
         {u, "From OG", "The News", "", "", false}},
        {"neither", "<p>hello</p>", {u, "", "news.example.com", "", "", true}},
        {"name Author matches and empty content is passed over",
         "<title>T</title><meta name=\"Author\" content=\"\"><meta name=\"author\" content=\"Ada\">",
         {u, "T", "news.example.com", "Ada", "", false}},
        {"citation author and date",
         "<title>T</title><meta name=\"citation_author\" content=\"Babbage, C.\">"
         "<meta name=\"citation_publication_date\" content=\"1843/09/01\">",
         {u, "T", "news.example.com", "Babbage, C.", "1843/09/01", false}},
        {"date order",
         "<title>T</title><meta name=\"dc.date\" content=\"3\"><meta name=\"date\" content=\" 2 \">",
         {u, "T", "news.example.com", "", "2", false}},
        {"itemprop",
         "<title>T</title><meta itemprop=\"author\" content=\"Grace\">",
         {u, "T", "news.example.com", "Grace", "", false}},
        {"name wins over property",
         "<title>T</title><meta name=\"description\" property=\"author\" content=\"Nope\">",
         {u, "T", "news.example.com", "", "", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = refs::page_from_html(url, c.page);
        EXPECT_EQ(page.title, c.expected.title);
        EXPECT_EQ(page.site, c.expected.site);
        EXPECT_EQ(page.author, c.expected.author);
        EXPECT_EQ(page.published, c.expected.published);
        EXPECT_EQ(page.untitled, c.expected.untitled);
        EXPECT_EQ(page.url, u);
    }
}

TEST(RefsPage, AnUntitledReferenceNamesItsSite) {
    const auto page = refs::untitled(url_of("https://WWW.Example.com/a?b"));
    EXPECT_EQ(
        refs::to_json(page).dump(),
        R"({"url":"https://www.example.com/a?b","title":"","site":"example.com","author":"","published":"","untitled":true})");
}
