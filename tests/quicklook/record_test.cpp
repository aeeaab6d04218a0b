/*
 * Checks the JSON text that stores a Preview, in both directions, and the size limit and kind
 * names that go with it. The writer is strict about form: fixed key order, null for absent values,
 * minimal escaping and UTF-8 input. Its output is read back and must equal the value that went in.
 * The reader accepts other key orders, white space and unknown keys, but refuses a record with a
 * missing required key, a wrong type, a duplicate key or text after the object. Tests share no
 * state; most run a table of named cases, and the name in the trace identifies a failure.
 */
#include "quicklook/record.h"

#include <gtest/gtest.h>

#include <string>

using quicklook::Preview;
using quicklook::PreviewKind;

namespace {

// The smallest valid value for these tests: one page, with the other fields left at their
// defaults.
Preview document(std::string page) {
    Preview p;
    p.kind = PreviewKind::Document;
    p.pages = {std::move(page)};
    return p;
}

} // namespace

// Compares the complete text, so a changed key order or an added space fails here even though the
// reader would accept it.
TEST(PreviewWriter, WritesAllEightKeysInOrderWithNullForAbsentValues) {
    struct Case {
        const char* name;
        Preview input;
        std::string expected;
    };
    Preview slides;
    slides.kind = PreviewKind::Slides;
    // The literal is split because a \x escape takes in all hex digits that follow: "\x010" would
    // be one escape and not byte 1 followed by the digit 0.
    slides.pages = {std::string("<img src=\"\x01") + "0\x01\">"};
    slides.pictures = {"data:image/png;base64,AAAA"};
    slides.width = 1024;
    slides.height = 768;
    slides.omitted = 2;

    Preview sheet;
    sheet.kind = PreviewKind::Sheet;
    sheet.pages = {"<p>a</p>", "<p>b</p>"};
    // Labels pair with pages by position, so an empty one must be written as "" and not dropped.
    sheet.labels = {"Sales & costs", ""};

    Preview pdf;
    pdf.kind = PreviewKind::Pdf;
    pdf.pdf = "JVBERi0=";

    Preview escapes = document(std::string("q\" b\\ n\n r\r t\t bs\b ff\f c\x1f del\x7f \xC3\xA9 </x>"));
    // The largest unsigned 32-bit value, which must be written without a sign or rounding.
    escapes.width = 4294967295u;

    const Case cases[] = {
        {"document without width, height and pdf", document("<p>x</p>"),
         R"({"kind":"document","pages":["<p>x</p>"],"pictures":[],"width":null,"height":null,"labels":[],"pdf":null,"omitted":0})"},
        {"slides with a picture reference", slides,
         R"({"kind":"slides","pages":["<img src=\"\u00010\u0001\">"],"pictures":["data:image/png;base64,AAAA"],"width":1024,"height":768,"labels":[],"pdf":null,"omitted":2})"},
        {"sheet with an empty label", sheet,
         R"({"kind":"sheet","pages":["<p>a</p>","<p>b</p>"],"pictures":[],"width":null,"height":null,"labels":["Sales & costs",""],"pdf":null,"omitted":0})"},
        {"pdf", pdf,
         R"({"kind":"pdf","pages":[],"pictures":[],"width":null,"height":null,"labels":[],"pdf":"JVBERi0=","omitted":0})"},
        {"escapes only quote, backslash and control characters", escapes,
         "{\"kind\":\"document\",\"pages\":[\"q\\\" b\\\\ n\\n r\\r t\\t bs\\b ff\\f c\\u001f del\x7f "
         "\xC3\xA9 </x>\"],"
         "\"pictures\":[],\"width\":4294967295,\"height\":null,\"labels\":[],\"pdf\":null,\"omitted\":0}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = quicklook::write_preview(c.input);
        ASSERT_TRUE(text.ok()) << text.error();
        EXPECT_EQ(*text, c.expected);
        // Reading the text back catches a value that is written in the expected form but read
        // wrongly.
        const auto back = quicklook::read_preview(*text);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, c.input);
    }
}

// The byte 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte character whose second byte is
// absent. The second check puts the bad text in a label, so validation has to cover more than the
// pages.
TEST(PreviewWriter, RefusesTextThatIsNotUtf8) {
    EXPECT_FALSE(quicklook::write_preview(document("bad \xff byte")).ok());
    Preview p = document("<p>x</p>");
    p.labels = {"\xC3"};
    EXPECT_FALSE(quicklook::write_preview(p).ok());
}

// Width, height and pdf may be left out, which reads the same as null. Unknown keys are skipped
// together with their whole value, so "kind" and "pages" inside the nested "extra" object must not
// replace or duplicate the outer ones.
TEST(PreviewReader, AcceptsKeysInAnyOrderAndIgnoresUnknownOnes) {
    struct Case {
        const char* name;
        std::string input;
        Preview expected;
    };
    Preview slides;
    slides.kind = PreviewKind::Slides;
    slides.pages = {"p"};
    slides.width = 800;
    const Case cases[] = {
        {"pdf, width and height missing",
         R"({"kind":"document","pages":["p"],"pictures":[],"labels":[],"omitted":0})", document("p")},
        {"extra key named version",
         R"({"version":3,"kind":"document","pages":["p"],"pictures":[],"labels":[],"omitted":0})",
         document("p")},
        {"extra object holding the same key names",
         R"({"kind":"document","extra":{"kind":"x","pages":1},"pages":["p"],"pictures":[],"labels":[],"omitted":0})",
         document("p")},
        {"reordered keys, white space around and after",
         " {\"omitted\":0, \"labels\":[], \"width\":800, \"pages\":[\"p\"], \"kind\":\"slides\", "
         "\"pictures\":[], "
         "\"height\":null, \"pdf\":null}\n\t ",
         slides},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = quicklook::read_preview(c.input);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, c.expected);
    }
}

// Each input departs from a valid record in a single respect, so a case that is accepted points at
// the check that failed to act.
TEST(PreviewReader, RefusesAnythingButOneWellFormedRecord) {
    struct Case {
        const char* name;
        std::string input;
    };
    // Completes a record that starts with an opening brace and a kind; "kind" set to "document" in
    // front of it would be valid.
    const std::string tail = R"("pages":["p"],"pictures":[],"labels":[],"omitted":0})";
    // Some limits are easy to loosen by accident: 1.0 is refused for a count although it is a
    // whole number, 4294967296 is one more than 32 bits hold, and a repeated key is refused even
    // where the key itself would be ignored.
    const Case cases[] = {
        {"omitted missing", R"({"kind":"document","pages":["p"],"pictures":[],"labels":[]})"},
        {"kind missing", R"({"pages":["p"],"pictures":[],"labels":[],"omitted":0})"},
        {"labels missing", R"({"kind":"document","pages":["p"],"pictures":[],"omitted":0})"},
        {"kind in debug form", R"({"kind":"Slides",)" + tail},
        {"unknown kind", R"({"kind":"deck",)" + tail},
        {"duplicate key", R"({"kind":"document","kind":"document",)" + tail},
        {"duplicate ignored key", R"({"kind":"document","x":1,"x":2,)" + tail},
        {"text after the object", R"({"kind":"document",)" + tail + " x"},
        {"second object", R"({"kind":"document",)" + tail + "{}"},
        {"truncated", R"({"kind":"document","pages":["p")"},
        {"byte order mark", "\xEF\xBB\xBF{\"kind\":\"document\"," + tail},
        {"not an object", R"(["document"])"},
        {"omitted null", R"({"kind":"document","pages":["p"],"pictures":[],"labels":[],"omitted":null})"},
        {"omitted negative", R"({"kind":"document","pages":["p"],"pictures":[],"labels":[],"omitted":-1})"},
        {"omitted fractional",
         R"({"kind":"document","pages":["p"],"pictures":[],"labels":[],"omitted":1.0})"},
        {"width above 32 bits", R"({"kind":"document","width":4294967296,)" + tail},
        {"height as text", R"({"kind":"document","height":"768",)" + tail},
        {"page that is not text", R"({"kind":"document","pages":[1],"pictures":[],"labels":[],"omitted":0})"},
        {"pictures not a list", R"({"kind":"document","pages":["p"],"pictures":"","labels":[],"omitted":0})"},
        {"pdf as a number", R"({"kind":"pdf","pdf":5,)" + tail},
        {"empty text", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(quicklook::read_preview(c.input).ok());
    }
}

// The total is the sum of the pages, pictures and pdf text: 1/2 + 1/4 + 1/8 + 1/8 of the limit
// comes to exactly 67,108,864 bytes. The second case adds one byte and must fail.
TEST(PreviewFinish, AllowsExactlySixtyFourMebibytesOfPagesPicturesAndPdf) {
    constexpr std::size_t limit = 67'108'864;
    struct Case {
        const char* name;
        std::size_t extra;
        bool ok;
    };
    const Case cases[] = {{"exactly at the limit", 0, true}, {"one byte over", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Preview p;
        p.kind = PreviewKind::Slides;
        // Spreading the bytes over two pages, a picture and the pdf makes the test fail if one of
        // these is left out of the sum.
        p.pages = {std::string(limit / 2, 'a'), std::string(limit / 4, 'b')};
        p.pictures = {std::string(limit / 8, 'c')};
        p.pdf = std::string(limit / 8 + c.extra, 'd');
        // Labels are not part of the answer's size.
        p.labels = {std::string(1000, 'l')};
        // The value is moved in and handed back on success, so `p` is not used after this line.
        const auto finished = quicklook::finish(std::move(p));
        EXPECT_EQ(finished.ok(), c.ok);
        if (!c.ok)
            EXPECT_EQ(finished.error(), "That preview is too large to show");
        else
            EXPECT_EQ(finished->pages.size(), 2u);
    }
}

// The JSON names are part of the stored format and are in lower case. The capitalised debug names
// are not accepted by the reader, as the refusal of "Slides" above shows.
TEST(PreviewKind, HasJsonAndDebugNames) {
    EXPECT_EQ(quicklook::kind_json(PreviewKind::Sheet), "sheet");
    EXPECT_EQ(quicklook::kind_debug(PreviewKind::Sheet), "Sheet");
    EXPECT_EQ(quicklook::kind_json(PreviewKind::Pdf), "pdf");
    EXPECT_EQ(quicklook::kind_debug(PreviewKind::Slides), "Slides");
}
