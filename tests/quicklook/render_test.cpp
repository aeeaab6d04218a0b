// Page rendering of output folders made at test time: sheets, a lone PDF, slides and documents.
#include "quicklook/digest.h"
#include "quicklook/render.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quicklook;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// `name` must be new within `dir`: a repeated one would keep the attachments of the earlier folder
// beside the new page.
fs::path folder(const TempDir& dir, const std::string& name, const std::string& html, const Files& files = {}) {
    const fs::path out = dir.path() / (name + ".qlpreview");
    fs::create_directories(out);
    std::ofstream(out / "Preview.html", std::ios::binary) << html;
    for (const auto& [n, bytes] : files)
        std::ofstream(out / n, std::ios::binary) << bytes;
    return out;
}

// The length covers the eight signature bytes of a PNG file. The text after them is not image
// data, so no test here may depend on the picture being decoded.
const std::string k_png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
const std::string k_pdf = "%PDF-1.4 tiny";

} // namespace

// The same kinds of markup lead to different previews depending on what surrounds them. A PDF
// alone on the page is shown as a PDF, but visible text or a second picture beside it makes the
// page a document. If the one attachment that matters cannot be read, the result is the failure
// sentence and not an empty preview.
TEST(RenderDir, DecidesTheKindOfPreview) {
    TempDir dir;
    struct Case {
        std::string name;
        std::string html;
        Files files;
        std::optional<PreviewKind> kind; // none: the failure sentence
        std::size_t pages;
    };
    const std::string sheet = "<html><body><table><tr><td>1</td></tr></table></body></html>";
    // A slide nested in another belongs to the outer one, so that case counts 2 pages and not 3. A
    // slide still open at the end of the page is kept. A pdf preview has 0 pages, since its
    // content is held in the pdf field.
    const Case cases[] = {
        {"a lone PDF behind white space", "<html><body>\n  <img src=\"Attachment1.pdf\">\n</body></html>",
         {{"Attachment1.pdf", k_pdf}}, PreviewKind::Pdf, 0},
        {"the bare page the converter writes", "<img src=\"Attachment1.pdf\">", {{"Attachment1.pdf", k_pdf}},
         PreviewKind::Pdf, 0},
        {"a PDF with visible text is a document", "<body>Hi <img src=\"Attachment1.pdf\"></body>",
         {{"Attachment1.pdf", k_pdf}}, PreviewKind::Document, 1},
        {"two pictures make a document",
         "<body><img src=\"Attachment1.pdf\"><img src=\"Attachment2.pdf\"></body>",
         {{"Attachment1.pdf", k_pdf}, {"Attachment2.pdf", k_pdf}}, PreviewKind::Document, 1},
        {"an unreadable lone PDF fails", "<body><img src=\"Attachment1.pdf\"></body>", {}, std::nullopt, 0},
        {"tab header sheets",
         "<div class=\"TabHeader\">Sheet 1<a href=\"Attachment1.html\">x</a>Sales &amp; costs"
         "<a href=\"Attachment2.html\">y</a></div>",
         {{"Attachment1.html", sheet}, {"Attachment2.html", sheet}}, PreviewKind::Sheet, 2},
        {"iframes without a tab header", "<iframe src=\"Attachment1.html\"></iframe>",
         {{"Attachment1.html", sheet}}, PreviewKind::Sheet, 1},
        {"no readable sheet fails", "<iframe src=\"Attachment1.html\"></iframe>", {}, std::nullopt, 0},
        {"slides, one nested in another",
         "<div class=\"slide\"><p>1</p><div class=\"slide\">inner</div></div><div class=\"slide\"><p>2</p></div>",
         {}, PreviewKind::Slides, 2},
        {"a slide open at the end", "<div class=\"slide\"><p>1</p>", {}, PreviewKind::Slides, 1},
        {"a document", "<body><p>Hello</p></body>", {}, PreviewKind::Document, 1},
        {"only comments and blanks fail", "<body><!-- nothing -->   </body>", {}, std::nullopt, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered folders keep the attachments of one case out of the next, which the cases with
        // missing files rely on.
        const auto r = render_dir(folder(dir, std::to_string(i++), c.html, c.files), k_picture_budget);
        if (!c.kind) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), "Quick Look could not preview that file");
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().kind, *c.kind);
        EXPECT_EQ(r.value().pages.size(), c.pages);
        // The file's bytes are passed on unchanged, in base64.
        if (*c.kind == PreviewKind::Pdf) {
            EXPECT_EQ(r.value().pdf, base64(k_pdf));
        }
    }
}

// A label is the text in front of its link inside the header, trimmed and with entities decoded.
// "Outside" stands before the header and must not become part of the first label.
TEST(RenderDir, SheetLabelsComeFromTheTabHeaderOnly) {
    TempDir dir;
    const std::string sheet = "<body><p>cells</p></body>";
    // The second link has blanks around its address and must still find Attachment2.html.
    const std::string html = "Outside<div class=\"TabHeader\"> Sheet 1 <a href=\"Attachment1.html\"></a>"
                             "Sales &amp; costs<a href=\" Attachment2.html \"></a></div>";
    const auto both = render_dir(folder(dir, "both", html, {{"Attachment1.html", sheet}, {"Attachment2.html", sheet}}),
                                 k_picture_budget);
    ASSERT_TRUE(both.ok()) << both.error();
    EXPECT_EQ(both.value().labels, (std::vector<std::string>{"Sheet 1", "Sales & costs"}));
    // With the second file absent its label goes too, so that labels and pages still match by
    // position.
    const auto one = render_dir(folder(dir, "one", html, {{"Attachment1.html", sheet}}), k_picture_budget);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one.value().labels, (std::vector<std::string>{"Sheet 1"}));
    EXPECT_EQ(one.value().pages.size(), 1u);
}

// Width and height are taken from a slide rule as a pair; a rule with just one of them is passed
// over.
TEST(RenderDir, SlideSizesComeFromTheSlideRule) {
    TempDir dir;
    struct Case {
        std::string name;
        std::string head;
        std::optional<std::uint32_t> width, height;
    };
    // In the viewport case the lone 1024 is ignored, and 800 comes from the meta element with no
    // height. In the last case the first block lacks a height, so the second supplies both: 10.5
    // becomes 11, and 20pxpx reads as 20. The upper-case DIV shows that the element name matches
    // in either case.
    const Case cases[] = {
        {"both", "<style>DIV.slide{width:1024px;height:768px}</style>", 1024, 768},
        {"only the width: the viewport", "<meta name=\"viewport\" content=\"width=800\"><style>div.slide{width:1024px}</style>",
         800, std::nullopt},
        {"nothing", "", std::nullopt, std::nullopt},
        {"a later block that has both", "<style>div.slide{width:5px} div.slide{ width : 10.5 ; height:20pxpx}</style>", 11,
         20},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One slide is enough to make this a slides preview.
        const std::string html = "<html><head>" + c.head + "</head><body><div class=\"slide\">a</div></body></html>";
        const auto r = render_dir(folder(dir, std::to_string(i++), html), k_picture_budget);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().width, c.width);
        EXPECT_EQ(r.value().height, c.height);
    }
}

// Two files with different names but equal bytes must share one stored picture, so sharing goes by
// content and not by file name.
TEST(RenderDir, APictureOnEverySlideIsStoredOnce) {
    TempDir dir;
    const std::string html = "<div class=\"slide\"><img src=\"Attachment1.png\"></div>"
                             "<div class=\"slide\"><img src=\"Attachment2.png\"></div>";
    const auto r = render_dir(folder(dir, "logo", html, {{"Attachment1.png", k_png}, {"Attachment2.png", k_png}}),
                              k_picture_budget);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.value().pages.size(), 2u);
    EXPECT_EQ(r.value().pictures.size(), 1u);
    for (const auto& page : r.value().pages) {
        // Both pages point at index 0, the one stored picture, and do not carry the picture data
        // themselves.
        EXPECT_NE(page.find(picture_reference(0)), std::string::npos);
        EXPECT_NE(page.find(k_slide_css), std::string::npos);
    }
}

TEST(RenderDir, ALinkedPageAndAPdfOverBudgetFail) {
    TempDir dir;
    const auto out = dir.path() / "linked.qlpreview";
    fs::create_directories(out);
    // The target is a readable page, so the failure comes from the link itself.
    std::ofstream(dir.path() / "real.html") << "<p>x</p>";
    fs::create_symlink(dir.path() / "real.html", out / "Preview.html");
    EXPECT_FALSE(render_dir(out, k_picture_budget).ok());

    // 300 bytes exceed a budget of 100. The budget of 400 is enough whether the raw size is
    // counted or the base64 length, 300 / 3 x 4 = 400.
    const auto big = folder(dir, "big", "<img src=\"Attachment1.pdf\">", {{"Attachment1.pdf", std::string(300, 'x')}});
    EXPECT_FALSE(render_dir(big, 100).ok());
    EXPECT_TRUE(render_dir(big, 400).ok());
}

// Compares the whole page, so a change to the frame has to be made here as well. The middle style
// element is empty because the document brings no styles. The margin and background rules come
// after it, so they win over document rules of equal weight, and the body keeps its class.
TEST(RenderDir, ADocumentPageHasTheFixedFrame) {
    TempDir dir;
    const auto r = render_dir(folder(dir, "doc", "<body class=\"c\"><p>Hi</p></body>"), k_picture_budget);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().pages.at(0),
              "<!DOCTYPE html><html><head><style>html{-webkit-text-size-adjust:none}</style><style></style><style>"
              "html,body{margin:0;padding:0;background:#fff}</style></head><body class=\"c\"><p>Hi</p></body></html>");
}
