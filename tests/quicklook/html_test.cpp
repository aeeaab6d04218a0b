/*
 * Follows an HTML page from tokens to cleaned output. The tokenizer, the entity decoder and
 * class_has are checked alone; the other tests go through sanitize, which parses a page, writes
 * the kept body back with emit and returns it with the parse result and the count of omitted
 * pictures. Sheets, viewport width and body attributes are taken out of the page and read from the
 * Parsed value. The Safety tests check that removing markup cannot turn the remaining text into
 * new markup.
 */
#include "quicklook/html.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace quicklook;

namespace {

const char* const output_folder = TUVORA_FIXTURES "/quicklook/output";
// Written in two pieces because a hex escape takes in the hex digits after it: in one piece, \x010
// would be a single escape and not a control byte followed by the digit 0.
const std::string first_picture = "\x01"
                                  "0\x01";

Tok text(std::string t) {
    return Tok::make_text(std::move(t));
}
Tok start(std::string name, std::vector<Attr> attrs = {}, bool self_closing = false) {
    return Tok::make_start(std::move(name), std::move(attrs), self_closing);
}
Tok end(std::string name) {
    return Tok::make_end(std::move(name));
}
// This token is built without content, so a comment, a doctype and a processing instruction
// compare equal; the tests can check just that one is there and where it stands.
Tok other() {
    return Tok::make_other();
}

// Binary mode keeps line endings as they are on disk, so the result can be compared byte for byte.
// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Parses a page and writes its kept body back, as a page rendering does.
struct Sanitized {
    std::string body;
    Parsed parsed;
    // Counts the places where a picture was left out for lack of budget, not distinct pictures.
    std::uint32_t omitted;
};
// The attachments serve two steps: parse takes linked sheets from them, and emit reaches pictures
// through the Inliner. omitted() has to be read after emit, because pictures are charged to the
// budget while the body is written. The default budget is 48 MiB.
Sanitized sanitize(std::string_view page, std::uint64_t budget = 50'331'648) {
    const DirAttachments attachments(output_folder);
    Inliner inliner(attachments, budget);
    Parsed parsed = parse(page, attachments);
    std::string body = emit(parsed.body, inliner);
    return {std::move(body), std::move(parsed), inliner.omitted()};
}

} // namespace

// A less-than sign that cannot open markup stays in the text run, which is why a<3b<=c is one
// token. A comment still splits text, so the pieces on both sides stay apart. Style, script, title
// and textarea give their content as one text token up to their own end tag, unless self-closing,
// while xmp content is tokenized as markup and can be filtered. Input that ends inside a tag or a
// quote still yields the tag with what was read.
TEST(Tokenize, SplitsTextTagsAndOtherMarkup) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<Tok> expected;
    };
    const Case cases[] = {
        {"less-than with a blank is text", "a < b", {text("a < b")}},
        {"end-tag opener with a blank is text", "a </ b", {text("a </ b")}},
        {"less-than before a digit is text", "x<1", {text("x<1")}},
        {"lone less-than at the end", "a<", {text("a<")}},
        {"text runs merge", "a<3b<=c", {text("a<3b<=c")}},
        {"attributes: unquoted, single, double, bare; names lower-cased; references decoded",
         "<P Class=x id='y' title=\"a&amp;b\" disabled>t</P >",
         {start("p", {{"class", "x"}, {"id", "y"}, {"title", "a&b"}, {"disabled", ""}}), text("t"),
          end("p")}},
        {"duplicate attributes kept", "<p a=1 a=2>", {start("p", {{"a", "1"}, {"a", "2"}})}},
        {"self-closing", "<br/>", {start("br", {}, true)}},
        {"slash apart from the bracket is not self-closing", "<br / >", {start("br")}},
        {"slash between attributes", "<img/src=a/b>", {start("img", {{"src", "a/b"}})}},
        {"blanks around equals", "<p a = \"1\">", {start("p", {{"a", "1"}})}},
        {"stray equals skipped", "<a =x b>", {start("a", {{"b", ""}})}},
        {"unclosed quote runs to the end", "<a href='x>y", {start("a", {{"href", "x>y"}})}},
        {"input ending inside a tag", "<img src=a.png", {start("img", {{"src", "a.png"}})}},
        {"comment, doctype and processing instruction",
         "<!-- c -->x<!DOCTYPE html><?xml v?>",
         {other(), text("x"), other(), other()}},
        {"comments split text", "a<!--x-->b", {text("a"), other(), text("b")}},
        {"unclosed comment runs to the end", "a<!-- <p>b", {text("a"), other()}},
        {"end tag with attributes", "</div class=x>", {end("div")}},
        {"textarea content is raw text",
         "<textarea><b>x</b></textarea>",
         {start("textarea"), text("<b>x</b>"), end("textarea")}},
        {"raw text ends at its end tag in any case",
         "<STYLE>p{}</Style >",
         {start("style"), text("p{}"), end("style")}},
        {"raw text without an end tag", "<title>a<b", {start("title"), text("a<b")}},
        {"empty raw text gives no token", "<script></script>", {start("script"), end("script")}},
        {"self-closing raw-text element is not raw",
         "<script/>x<b>",
         {start("script", {}, true), text("x"), start("b")}},
        {"xmp content is markup",
         "<xmp><b>x</b></xmp>",
         {start("xmp"), start("b"), text("x"), end("b"), end("xmp")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenize(c.input), c.expected);
    }
}

// The whole run of letters is the name, so ampx is not amp and stays as written. NUL, delete and
// C1 controls vanish, while tab, line feed and carriage return survive. Numbers that are no valid
// character, such as D800, 110000 or one that overflows, keep their spelling. CSS escapes follow
// other rules: css_unescape keeps NUL and drops surrogates.
TEST(DecodeEntities, DecodesTheFixedSetAndLeavesTheRestAsWritten) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"upper-case name", "&AMP;", "&"},
        {"no semicolon", "&amp", "&"},
        {"longer run is unknown", "&ampx", "&ampx"},
        {"nul disappears", "a&#0;b", "ab"},
        {"delete disappears", "a&#x7f;b", "ab"},
        {"c1 control disappears", "a&#x85;b", "ab"},
        {"surrogate stays", "&#xD800;", "&#xD800;"},
        {"above the last code point stays", "&#x110000;", "&#x110000;"},
        {"overflow stays", "&#99999999999;", "&#99999999999;"},
        {"hex without semicolon", "&#x41", "A"},
        {"decimal", "&#65;&#9;&#13;", "A\t\r"},
        {"astral", "&#128512;", "\xF0\x9F\x98\x80"},
        {"letters after decimal digits", "&#65x;", "&#65x;"},
        {"no hex digits", "&#x;", "&#x;"},
        {"ampersand alone", "a & b &", "a & b &"},
        {"named set", "&lt;&gt;&quot;&apos;&nbsp;&sol;&colon;&tab;&NewLine;", "<>\"'\xC2\xA0/:\t\n"},
        {"unknown name", "&copy;", "&copy;"},
        {"double ampersand", "&&amp;", "&&"},
        {"only one semicolon consumed", "&lt;;", "<;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_entities(c.input), c.expected);
    }
}

// Dropped elements with content go up to the matching end tag, counted by depth: in the nested
// object row the first end tag closes the inner element, so y goes as well. An iframe holds raw
// text that stops at the first end tag, which leaves the second as a stray that is dropped too.
// Without a matching end tag the rest of the page goes. Text is written back with its references
// undecoded, so they are not escaped twice.
TEST(Parse, KeepsOnlyHarmlessBodyContent) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"head dropped, script removed in head and body",
         "<html><head><title>T</title><script>x()</script></head><body><p>Hi</p><script>evil()</script></"
         "body></html>",
         "<p>Hi</p>"},
        {"self-closing script removes only itself", "<p>a<script/>b</p>", "<p>ab</p>"},
        {"text and tags in the head are dropped", "<head><meta charset=utf-8>text<b>x</b></head><p>y</p>",
         "<p>y</p>"},
        {"page without head and body", "plain <b>text</b>", "plain <b>text</b>"},
        {"form removed with its content", "<p>keep</p><form><input name=x></form><p>after</p>",
         "<p>keep</p><p>after</p>"},
        {"unmatched form removes the rest", "<p>a</p><form>everything after", "<p>a</p>"},
        {"nested dropped elements", "<object><object>x</object>y</object>tail", "tail"},
        {"raw-text iframe", "<iframe src=x><iframe>inner</iframe></iframe>tail", "tail"},
        {"embed, param and keygen dropped alone", "<embed src=a><param name=b><keygen>z", "z"},
        {"animation elements", "<animate attributeName=href to=x>a</animate><set to=y />b", "b"},
        {"stray end tags of dropped elements", "a</script></form></style></html>b", "ab"},
        {"other elements kept", "<div class=\"s\"><div>a</div></div>", "<div class=\"s\"><div>a</div></div>"},
        {"textarea shows the same text", "<textarea><b>x</b></textarea>", "<textarea>&lt;b>x&lt;/b></textarea>"},
        {"text keeps its references", "a &amp; b &lt;", "a &amp; b &lt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize(c.input).body, c.expected);
    }
}

// The rel words and the file extension match in any letter case, and blanks around href are
// trimmed. Page order is kept, since later CSS rules can override earlier ones. An empty style
// element or an unusable link adds no entry, not an empty one.
TEST(Parse, CollectsStyleSheetsFromStyleElementsAndLinkedAttachments) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> expected;
    };
    const std::string sheet3 = read_file(std::string(output_folder) + "/Attachment3.css");
    const std::string sheet8 = read_file(std::string(output_folder) + "/Attachment8.CSS");
    const Case cases[] = {
        {"style elements in head and body, in order",
         "<head><style>a{}</style></head><p>x</p><style>b{}</style>",
         {"a{}", "b{}"}},
        {"style text keeps its references",
         "<style>p:before{content:'&amp;'}</style>",
         {"p:before{content:'&amp;'}"}},
        {"empty style element", "<style></style>", {}},
        {"linked sheet", "<link rel=stylesheet href=Attachment3.css>", {sheet3}},
        {"upper-case extension, spaced href, mixed-case rel",
         "<link rel=\"Alternate StyleSheet\" href=\" Attachment8.CSS \">",
         {sheet8}},
        {"icon ignored", "<link rel=icon href=Attachment3.css>", {}},
        {"not a css attachment", "<link rel=stylesheet href=Attachment1.png>", {}},
        {"not an attachment", "<link rel=stylesheet href=style.css>", {}},
        {"missing attachment", "<link rel=stylesheet href=Attachment9.css>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = sanitize(c.input);
        EXPECT_EQ(result.parsed.styles, c.expected);
        // The collected sheets are still raw at this point, so nothing of them may stay behind in
        // the body, where the sheet cleaning would not reach it.
        EXPECT_EQ(result.body.find("style"), std::string::npos);
    }
}

// The content is split at commas, and the first width above 0 and below 20000 wins, across pieces
// and across tags: width=abc is passed over for width=900, and a device-width tag for a later 600.
// Halves round up, so 1024.5 gives 1025. Without a usable width the result is nullopt and not 0.
TEST(Parse, ViewportWidthComesFromTheFirstUsableDeclaration) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::uint32_t> expected;
    };
    const auto meta = [](const std::string& content) {
        return "<meta name=viewport content=\"" + content + "\">";
    };
    const Case cases[] = {
        {"device width", meta("width=device-width"), std::nullopt},
        {"fraction rounds half up", meta("width=1024.5"), 1025u},
        {"zero", meta("width=0"), std::nullopt},
        {"at the upper bound", meta("width=20000"), std::nullopt},
        {"just below the upper bound", meta("width=19999"), 19999u},
        {"among other pieces, spaced", meta("initial-scale=1, width = 800"), 800u},
        {"capital key", meta("WIDTH=640"), 640u},
        {"first usable piece", meta("width=abc, width=900"), 900u},
        {"name in capitals", "<meta name=VIEWPORT content=\"width=700\">", 700u},
        {"later tag when the first is unusable", meta("width=device-width") + meta("width=600"), 600u},
        {"first usable tag wins", meta("width=500") + meta("width=600"), 500u},
        {"other meta", "<meta name=author content=\"width=700\">", std::nullopt},
        {"no content", "<meta name=viewport>", std::nullopt},
        {"piece without equals", meta("width"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize(c.input).parsed.width, c.expected);
    }
}

// A later body tag replaces the attributes of the earlier one and does not merge with them, so
// class=a is gone. The content of both stays in the one body.
TEST(Parse, BodyAttributesComeFromTheLastBodyTag) {
    const auto result = sanitize("<body class=a><p>x</p><body id=b bgcolor=white>y");
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into further macro arguments.
    EXPECT_EQ(result.parsed.body_attrs, (std::vector<Attr>{{"id", "b"}, {"bgcolor", "white"}}));
    EXPECT_EQ(result.body, "<p>x</p>y");
    EXPECT_TRUE(sanitize("<p>x</p>").parsed.body_attrs.empty());
}

// Values are judged after decoding and trimming, so a reference to the number sign still makes a
// fragment link. A fragment must also pass the general check, hence the loss of the one with a
// script scheme. The name on is dropped like onclick, while o stays. Embedded PNG data is kept on
// an img source but not on a div background. Decoded values are escaped again on output, and style
// goes through the inline CSS rules and is kept even when nothing is left in it.
TEST(AttributeFilter, KeepsOnlyHarmlessAttributes) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"fragment link kept", "<a href=#part2>p</a>", "<a href=\"#part2\">p</a>"},
        {"fragment link trimmed", "<a href=' #part2 '>", "<a href=\"#part2\">"},
        {"fragment from a reference", "<a href=\"&#x23;top\">", "<a href=\"#top\">"},
        {"external link dropped", "<a href=https://example.com>p</a>", "<a>p</a>"},
        {"fragment naming a script dropped", "<a href=\"#javascript:alert(1)\">", "<a>"},
        {"relative link dropped", "<a href=other.html>", "<a>"},
        {"title with a network path dropped", "<p title=\"see //host\">", "<p>"},
        {"events, namespaced names and namespaces dropped",
         "<p onclick=x ONLOAD=y xlink:href=z xmlns:v=w xmlns=u o=1 on=2>", "<p o=\"1\">"},
        {"listed attributes dropped", "<a target=_blank ping=x is=y>", "<a>"},
        {"picture-ish attributes dropped", "<img srcset=a lowsrc=b dynsrc=c longdesc=d usemap=e>", "<img>"},
        {"void element", "<br/>", "<br />"},
        {"unquoted and bare values quoted", "<p class=x disabled>", "<p class=\"x\" disabled=\"\">"},
        {"value escaping", "<p title='say \"hi\" & <go>'>",
         "<p title=\"say &quot;hi&quot; &amp; &lt;go&gt;\">"},
        {"attachment picture", "<img src=Attachment1.png>", "<img src=\"" + first_picture + "\">"},
        {"spaced attachment name", "<img src=' Attachment1.png '>", "<img src=\"" + first_picture + "\">"},
        {"svg attachment dropped", "<img src=Attachment4.svg>", "<img>"},
        {"missing attachment dropped", "<img src=Attachment9.png>", "<img>"},
        {"png data on img kept", "<img src=\" data:image/png;base64,AAAA\">",
         "<img src=\"data:image/png;base64,AAAA\">"},
        {"png data elsewhere dropped", "<div background=\"data:image/png;base64,AAAA\">", "<div>"},
        {"svg data on img dropped", "<img src=\"data:image/svg+xml,<svg onload=alert(1)>\">", "<img>"},
        {"address dropped", "<img src=pic.png><video src=https://x/v.mp4>", "<img><video>"},
        {"data attribute follows the picture rule, data-* the general rule",
         "<div data=Attachment1.png data-id=7 data-url=http://x>",
         "<div data=\"" + first_picture + "\" data-id=\"7\">"},
        {"background attachment", "<td background=Attachment1.png>",
         "<td background=\"" + first_picture + "\">"},
        {"style sanitised", "<p style=\"width:10; background:url(http://x)\">",
         "<p style=\"width:10px; background:none\">"},
        {"style kept even when empty", "<p style=\"/* c */\">", "<p style=\"\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize(c.input).body, c.expected);
    }
}

// The URL takes 22 prefix characters plus 92 for 69 bytes in Base64 (69 / 3 * 4), 114 in total.
// With 113 nothing fits, and the count is 3, one for each img element. With 114 the three elements
// share one reference: a picture already stored costs nothing again, and Attachment2.png is stored
// as the same picture as Attachment1.png.
TEST(AttributeFilter, PicturesOverBudgetLoseTheirSourceAndAreCounted) {
    const std::uint64_t png_url = std::string("data:image/png;base64,").size() + 92; // 69 bytes of PNG
    const std::string page = "<img src=Attachment1.png><img src=Attachment1.png><img src=Attachment2.png>";
    const auto short_budget = sanitize(page, png_url - 1);
    EXPECT_EQ(short_budget.body, "<img><img><img>");
    EXPECT_EQ(short_budget.omitted, 3u);

    const auto exact = sanitize(page, png_url);
    const std::string img = "<img src=\"" + first_picture + "\">";
    EXPECT_EQ(exact.body, img + img + img);
    EXPECT_EQ(exact.omitted, 0u);
}

// Words are split at blanks, the no-break space included, and compared whole and case-sensitively.
// The search goes on past the first class attribute, because tokenize keeps duplicates.
TEST(ClassHas, MatchesWholeWordsOfAnyClassAttribute) {
    struct Case {
        const char* name;
        std::vector<Attr> attrs;
        bool expected;
    };
    const Case cases[] = {
        {"one of several words", {{"class", "big  slide\tnew"}}, true},
        {"no-break space separates", {{"class", "big\xC2\xA0slide"}}, true},
        {"longer word", {{"class", "slides"}}, false},
        {"case-sensitive", {{"class", "Slide"}}, false},
        {"second class attribute", {{"class", "a"}, {"class", "slide"}}, true},
        {"other attribute", {{"id", "slide"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(class_has(c.attrs, "slide"), c.expected);
    }
}

// The first less-than sign is text because no tag name follows it, but with the markup behind it
// removed it would stand right before img and form a tag that was never filtered. Writing it as a
// reference prevents that; the greater-than sign can stay, as it opens nothing. In the xmp row the
// xmp end tag lies in the raw text of the textarea and is escaped the same way.
TEST(Safety, TextPiecesCannotJoinIntoMarkup) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Lacks its own less-than sign, which the rows using it supply in front of the piece to be
    // removed.
    const std::string img = "img src=x onerror=alert(1)>";
    const std::string inert = "&lt;img src=x onerror=alert(1)>";
    const Case cases[] = {
        {"comment between", "<<!---->" + img, inert},
        {"processing instruction between", "<<?x?>" + img, inert},
        {"declaration between", "<<!x>" + img, inert},
        {"meta between", "<<meta charset=x>" + img, inert},
        {"script between", "<<script>x()</script>" + img, inert},
        {"style between", "<<style>p{}</style>" + img, inert},
        {"embed between", "<<embed>" + img, inert},
        {"svg between", "<<svg></svg>" + img, inert},
        {"body between", "<<body>" + img, inert},
        {"end tag opener before a textarea", "</ <textarea><img src=x onerror=alert(1)></textarea>",
         "&lt;/ <textarea>&lt;img src=x onerror=alert(1)></textarea>"},
        {"xmp around a textarea", "<xmp><textarea></xmp><img src=x onerror=alert(1)></textarea>",
         "<xmp><textarea>&lt;/xmp>&lt;img src=x onerror=alert(1)></textarea>"},
        {"plaintext", "<plaintext><img src=x onerror=alert(1)>", "<plaintext><img>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize(c.input).body, c.expected);
    }
}

// Inside svg and math, browsers do not read elements such as textarea as raw text the way tokenize
// does, so the whole subtree is dropped instead of filtered. Where textarea swallows the svg end
// tag, svg counts as unclosed and the rest of the page goes. The select row lies outside both, so
// its xmp stays and just the event attribute is removed.
TEST(Safety, MarkupInsideSvgOrMathCannotSmuggleRawTextPastTheFilter) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"xmp in svg", "<svg><xmp><img src=x onerror=alert(1)></xmp></svg>after", "after"},
        {"textarea in math",
         "<math><mtext><textarea><img src=x onerror=alert(1)></textarea></mtext></math>after", "after"},
        {"style in svg", "<svg><style><img src=x onerror=alert(1)></style></svg>after", "after"},
        {"end tag hidden in raw text drops the rest", "<svg><textarea></svg><img src=x onerror=alert(1)>",
         ""},
        {"nested svg", "<svg><svg></svg><img src=x onerror=alert(1)></svg>ok", "ok"},
        {"self-closing svg drops only itself", "<svg/><p>x</p>", "<p>x</p>"},
        {"unclosed math drops the rest", "<p>a</p><math><p>b", "<p>a</p>"},
        {"stray end tags", "a</svg></math>b", "ab"},
        {"xmp in select", "<select><xmp><input autofocus onfocus=alert(1)></xmp></select>",
         "<select><xmp><input autofocus=\"\"></xmp></select>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = sanitize(c.input);
        EXPECT_EQ(result.body, c.expected);
        // A style element inside svg must not reach the sheet list either, or its text would
        // return to the page by that way.
        EXPECT_TRUE(result.parsed.styles.empty());
    }
}
