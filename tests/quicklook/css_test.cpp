/*
 * Runs the CSS cleaning functions over tables of input and expected output. The sanitize_css
 * tables go through expect_sanitized, which combines a CssContext with a new Inliner for each row.
 * The cleaned_styles tests look at how several sheets are closed and joined, and the last four
 * tests call the small text helpers directly, without attachments. Which pictures can be read
 * depends on the fixture files in output_folder, so the expectations are tied to that folder's
 * contents.
 */
#include "quicklook/css.h"

#include <gtest/gtest.h>

#include <string>

using namespace quicklook;

namespace {

// The macro must expand to a string literal, since it is joined to the path at compile time. Rows
// rely on Attachment1.png and Attachment2.png being readable there and on Attachment9.png not
// being so.
const char* const output_folder = TUVORA_FIXTURES "/quicklook/output";
// The picture reference of the first picture an inliner stores.
const std::string first_picture = "\x01"
                                  "0\x01";

// The texts are std::string and not char pointers so that a row can hold a NUL byte, as one
// css_unescape row does.
struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

void expect_sanitized(const Case* begin, const Case* end, CssContext context) {
    const DirAttachments attachments(output_folder);
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        // A new Inliner per row makes the first stored picture come out as first_picture whatever
        // earlier rows stored. The budget is 48 MiB (48 * 1024 * 1024 = 50331648), enough for the
        // pictures these rows expect to be kept.
        Inliner inliner(attachments, 50'331'648);
        EXPECT_EQ(sanitize_css(c->input, context, inliner), c->expected);
    }
}

} // namespace

// In a sheet, lengths get a unit inside braces: width:10 at top level stays, while the same text
// nested in @media and p becomes 10px. A refused picture turns into none, and a refused string
// keeps its quotes but loses its content, so the declaration stays well formed. The data value
// with \1 0\1 decodes to the bytes of first_picture; keeping it would let page data pose as a
// stored picture.
TEST(SanitizeCss, StyleSheetPasses) {
    const Case cases[] = {
        {"unclosed comment removes the rest", "p{color:red}/* x", "p{color:red}"},
        {"comments anywhere", "p/* a */{color:/**/red}", "p{color:red}"},
        {"import in any letter case", "@IMPORT url(a.css); p{}", " p{}"},
        {"import without a semicolon removes the rest", "p{} @import 'a.css'", "p{} "},
        {"attachment picture", "a{background:url( 'Attachment2.png' )}",
         "a{background:url(\"" + first_picture + "\")}"},
        {"attachment picture in double quotes with more after it",
         "a{background:url(\"Attachment1.png\") no-repeat}",
         "a{background:url(\"" + first_picture + "\") no-repeat}"},
        {"unreadable picture", "a{background:url( 'Attachment9.png' )}", "a{background:none}"},
        {"svg attachment", "a{background:url(Attachment4.svg)}", "a{background:none}"},
        {"picture on the web", "a{background:url(https://example.com/x.png)}", "a{background:none}"},
        {"relative address", "a{background:url(images/x.png)}", "a{background:none}"},
        {"upper-case URL", "a{background:URL(http://example.com/x.png)}", "a{background:none}"},
        {"png data kept in double quotes", "a{background:url(data:image/png;base64,AAAA)}",
         "a{background:url(\"data:image/png;base64,AAAA\")}"},
        {"svg data dropped", "a{background:url(data:image/svg+xml,<svg/>)}", "a{background:none}"},
        {"data value with an escaped parenthesis", "a{background:url(data:image/png;base64,AA\\29 )}",
         "a{background:none}"},
        {"data value that would forge a picture reference",
         "a{background:url(data:image/png;base64,\\1 0\\1 )}", "a{background:none}"},
        {"quoted address emptied", "p:before{content:'http://example.com'}", "p:before{content:''}"},
        {"escaped scheme emptied", "p:before{content:'\\68 ttps://example.com'}", "p:before{content:''}"},
        {"double-quoted network path emptied", "p:before{content:\"//host/x\"}", "p:before{content:\"\"}"},
        {"harmless string kept", "p:before{content:'\\2022  '}", "p:before{content:'\\2022  '}"},
        {"declarations outside braces untouched", "width:10; height : 20", "width:10; height : 20"},
        {"media nesting", "@media print{p{width:10}}", "@media print{p{width:10px}}"},
        {"font shorthand", "p{font: bold 12/14 Georgia}", "p{font: bold 12px/14px Georgia}"},
        {"font family gets a generic", "p{font-family:Arial !important}",
         "p{font-family:Arial, sans-serif !important}"},
        {"generic family unchanged", "p{font-family: serif}", "p{font-family: serif}"},
        {"slide size", "div.slide{width:1024;height:768}", "div.slide{width:1024px;height:768px}"},
    };
    expect_sanitized(std::begin(cases), std::end(cases), CssContext::Sheet);
}

// The same width:10; height : 20 that a sheet leaves alone gets px here, because a style attribute
// holds declarations without braces. Blanks around the colon survive, and line-height keeps its
// 1.5, which is a factor and not a length.
TEST(SanitizeCss, InlineDeclarations) {
    const Case cases[] = {
        {"lengths get px", "width:10; height : 20", "width:10px; height : 20px"},
        {"several lengths", "margin: 0 4 -2.5 auto", "margin: 0px 4px -2.5px auto"},
        {"attachment picture", "background:url(Attachment1.png)",
         "background:url(\"" + first_picture + "\")"},
        {"font family", "font-family: 'MS Mincho'", "font-family: 'MS Mincho', serif"},
        {"other properties unchanged", "color:red;line-height:1.5", "color:red;line-height:1.5"},
        {"comment only", "/* nothing */", ""},
    };
    expect_sanitized(std::begin(cases), std::end(cases), CssContext::Inline);
}

// CSS lets names be spelled with escapes, so matching has to see decoded text: 72 is r, 75 is u,
// 69 is i. An escape ends after six hex digits or with one blank, and a carriage return plus line
// feed counts as one. In the last two rows, removing the import joins a backslash to the digits
// behind it; the expected underscore shows that this new escape is replaced, not read as i or r.
TEST(SanitizeCss, EscapedNamesDoNotGetPastTheUrlAndImportPasses) {
    const Case cases[] = {
        {"hex-escaped letter in url", "a{background:u\\72l(http://evil.example/x.png)}",
         "a{background:none}"},
        {"hex escape with its blank", "a{background:u\\72 l(Attachment1.png)}",
         "a{background:url(\"" + first_picture + "\")}"},
        {"six-digit escape", "a{background:\\000075rl(//evil.example/x.png)}", "a{background:none}"},
        {"escape closed by a line break pair", "a{background:u\\72\r\nl(http://x)}", "a{background:none}"},
        {"escaped non-hex letter", "a{background:u\\rl(javascript:void)}", "a{background:none}"},
        {"escaped capital", "a{background:U\\52L(http://x)}", "a{background:none}"},
        {"escaped import", "@\\69mport url(x.css); p{}", " p{}"},
        {"escaped capital import with a string", "@\\49 MPORT 'x.css'; p{}", " p{}"},
        {"escaped backslash stays a backslash", "p:before{content:'\\\\72'}", "p:before{content:'\\\\72'}"},
        {"escape rebuilt by removing an import", "@\\@import x;69mport 'evil.css';", "@_mport 'evil.css';"},
        {"url rebuilt by removing an import", "a{b:u\\@import x;72l(http://evil)}", "a{b:u_l(http://evil)}"},
    };
    expect_sanitized(std::begin(cases), std::end(cases), CssContext::Sheet);
}

// Browsers treat a backslash in a web address like a slash, so both mixed pairs count as a network
// path. Four backslashes in the C++ literal are two in CSS and one in the address. In
// @impo@import;rt, removing the inner @import; closes the rest up into a new import, which needs
// another pass and leaves just the blank and p{}.
TEST(SanitizeCss, ReadsStringsAndAddressesAsABrowserDoes) {
    const Case cases[] = {
        // image-set() loads its strings: they are judged like url() references.
        {"image-set web address", "a{b:image-set(\"https://evil.example/x.png\" 1x)}", "a{b:image-set(none 1x)}"},
        {"prefixed image-set relative address", "a{b:-webkit-image-set('x.png' 1x)}",
         "a{b:-webkit-image-set(none 1x)}"},
        {"image-set command scheme", "a{b:image-set(\"ipc://localhost/x\" 1x)}", "a{b:image-set(none 1x)}"},
        {"image-set slash and backslash", "a{b:image-set(\"/\\\\evil.example/x\" 1x)}", "a{b:image-set(none 1x)}"},
        {"image-set backslash and slash", "a{b:image-set(\"\\\\/evil.example/x\" 1x)}", "a{b:image-set(none 1x)}"},
        {"image-set attachment", "a{b:image-set('Attachment2.png' 1x)}",
         "a{b:image-set(url(\"" + first_picture + "\") 1x)}"},
        {"image-set kept data picture", "a{b:image-set(\"data:image/png;base64,AAAA\" 2x)}",
         "a{b:image-set(url(\"data:image/png;base64,AAAA\") 2x)}"},
        {"image-set type string is no address", "a{b:image-set(url(x.png) type(\"image/png\"))}",
         "a{b:image-set(none type(\"image/png\"))}"},
        // A line feed ends a string, so what follows it is read as markup again.
        {"string ended by a line feed", "a{x:\"\n;b:image-set(\"http://evil/x.png\" 1x)}",
         "a{x:\"\n;b:image-set(none 1x)}"},
        {"remote string after a line-fed one", "a{x:'\nq{content:'http://evil/'}", "a{x:'\nq{content:''}"},
        // An escaped quote outside a string is part of a name.
        {"escaped quote outside a string", "a\\'{content:'http://evil/'}", "a\\'{content:''}"},
        // Removals repeat until nothing closes up into a new import or comment.
        {"import closed up by its own removal", "@impo@import;rt 'evil.css'; p{}", " p{}"},
        {"comment closed up by an import removal", "p{}/@import;* x */q{}", "p{}q{}"},
    };
    expect_sanitized(std::begin(cases), std::end(cases), CssContext::Sheet);
}

// The second sheet, q{}, is a probe: a string, bracket or block left open by the first would
// swallow it. An open string therefore gains its quote and the block its brace before the line
// feed. A lone backslash at the end must go because it would escape the character added after it,
// whereas a pair is a complete escape and stays.
TEST(CleanedStyles, EachSheetEndsAsItWouldAlone) {
    const DirAttachments attachments(output_folder);
    const Case cases[] = {
        {"open string and block closed", "p{content:\"x", "p{content:\"x\"}\nq{}"},
        {"escape at the end of an open string dropped", "p{content:\"x\\", "p{content:\"x\"}\nq{}"},
        {"open image-set closed", "a{b:image-set(", "a{b:image-set()}\nq{}"},
        {"open url closed", "a{b:url(Attachment9.png", "a{b:none}\nq{}"},
        {"lone backslash at the end dropped", "p{}\\", "p{}\nq{}"},
        {"escaped backslash kept", "p{content:\"\\\\\"}", "p{content:\"\\\\\"}\nq{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inliner inliner(attachments, 50'331'648);
        EXPECT_EQ(cleaned_styles({c.input, "q{}"}, inliner), c.expected);
    }
}

TEST(CleanedStyles, JoinsSheetsWithLineFeedsAndCannotEndTheStyleElement) {
    const DirAttachments attachments(output_folder);
    Inliner inliner(attachments, 50'331'648);
    EXPECT_EQ(cleaned_styles({}, inliner), "");
    EXPECT_EQ(cleaned_styles({"p{width:1}", "a{b:url(Attachment1.png)}"}, inliner),
              "p{width:1px}\na{b:url(\"" + first_picture + "\")}");

    const auto sheet = Inliner::text(attachments, "Attachment7.css");
    // ASSERT ends the test here, because dereferencing an empty optional below would be undefined
    // behaviour.
    ASSERT_TRUE(sheet.has_value());
    const std::string cleaned = cleaned_styles({*sheet}, inliner);
    // An HTML parser ends the style element at a less-than sign, a slash and the name, whatever
    // the CSS around them means. The added backslash breaks that sequence, while CSS still reads
    // the escaped slash as a slash.
    EXPECT_EQ(cleaned, "p{color:red}<\\/style><img src=x onerror=alert(1)>\n");
    EXPECT_EQ(cleaned.find("</"), std::string::npos);
}

// Values are judged piece by piece: +.5,3 becomes +.5px,3px, zero gets px too, and 1.2.3 is no
// number and stays. The no-break space literal is split in two because a hex escape takes in the
// hex digits after it, so \xA0 directly followed by 10 would be one larger escape. A list that
// already names a generic family, even quoted or in capitals, gains no second one.
TEST(PxDeclaration, AddsPxToBareLengthsAndAGenericToFontLists) {
    const Case cases[] = {
        {"lengths", "margin: 0 4 -2.5 auto", "margin: 0px 4px -2.5px auto"},
        {"not a number", "width:1.2.3", "width:1.2.3"},
        {"font shorthand", "font: bold 12/14 Georgia", "font: bold 12px/14px Georgia"},
        {"property in capitals keeps its spelling", "WIDTH : 10", "WIDTH : 10px"},
        {"border", "border: 1 solid red", "border: 1px solid red"},
        {"commas and signs", "width: +.5,3", "width: +.5px,3px"},
        {"important stays", "width: 10 !important", "width: 10px !important"},
        {"units stay", "width: 10px", "width: 10px"},
        {"no-break space separates",
         "width:\xC2\xA0"
         "10",
         "width:\xC2\xA0"
         "10px"},
        {"line height is no length here", "line-height: 1.5", "line-height: 1.5"},
        {"no colon", "color red", "color red"},
        {"monospace family", "font-family: 'Menlo', Courier", "font-family: 'Menlo', Courier, monospace"},
        {"important family", "font-family:Arial !important", "font-family:Arial, sans-serif !important"},
        {"generic present", "font-family: serif", "font-family: serif"},
        {"quoted generic present", "font-family: Helvetica, \"Sans-Serif\"",
         "font-family: Helvetica, \"Sans-Serif\""},
        {"serif family", "font-family: 'MS Mincho'", "font-family: 'MS Mincho', serif"},
        {"blank family list", "font-family:   ", "font-family:   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(px_declaration(c.input), c.expected);
    }
}

// The empty name still gets an answer, sans-serif, so there is a generic even with nothing to
// match.
TEST(GenericFor, MatchesWordsAnywhereInTheFamilyNameFirstRowFirst) {
    const Case cases[] = {
        {"courier", "Courier New", "monospace"}, {"monaco", "Monaco", "monospace"},
        {"times", "Times New Roman", "serif"},   {"songti", "Songti SC", "serif"},
        {"arial", "Arial", "sans-serif"},        {"empty", "", "sans-serif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generic_for(c.input), c.expected);
    }
}

// Blanks and control characters do not hide a scheme, since browsers drop tabs and line feeds from
// addresses. Two adjacent slashes or backslashes, in either mix, count even in the middle of the
// text, as after C:, while the separate slashes of a/b/c do not.
TEST(NamesElsewhere, FindsSchemesAndNetworkPathsHoweverSpaced) {
    struct Flag {
        const char* name;
        std::string input;
        bool expected;
    };
    const Flag cases[] = {
        {"spaced and cased script scheme", "Java\tScr ipt:alert(1)", true},
        {"network path", "//cdn.example/x", true},
        {"two backslashes", "C:\\\\share\\x", true},
        {"slash and backslash", "/\\evil.example/x", true},
        {"backslash and slash", "\\/evil.example/x", true},
        {"data", "DATA:text/html,x", true},
        {"no-break space inside the scheme", "ht\xC2\xA0tp://x", true},
        {"next-line character inside the scheme", "http\xC2\x85:x", true},
        {"control character inside the scheme", "ht\x01tps:x", true},
        {"fragment", "#top", false},
        {"attachment", "Attachment1.png", false},
        {"mail address", "mailto:someone@example.com", false},
        {"single slashes", "a/b/c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_elsewhere(c.input), c.expected);
    }
}

// 68 is h, and the blank that ends a hex escape is consumed with it, which gives http. The
// surrogate d800 and the too large 110000 leave nothing behind. NUL is kept, and its expected
// string needs the explicit length 2 because a char pointer would end at the zero byte.
TEST(CssUnescape, ResolvesHexAndCharacterEscapes) {
    const Case cases[] = {
        {"hex with blank", "\\68 ttp", "http"},           {"six digits", "\\000068ttp", "http"},
        {"adjacent escapes", "\\41\\42", "AB"},           {"trailing backslash dropped", "a\\", "a"},
        {"above the last code point", "\\110000 x", "x"}, {"surrogate", "\\d800 x", "x"},
        {"nul stays", "\\0 x", std::string("\0x", 2)},    {"escaped quote", "\\\"", "\""},
        {"escaped non-ASCII", "\\\xC3\xA9", "\xC3\xA9"},  {"no escapes", "plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(css_unescape(c.input), c.expected);
    }
}
