/*
 * Checks how attachment files are named, typed, read and turned into inline data URLs under a size
 * budget. The checks on names, types and control characters work on plain strings, while
 * DirAttachments is tried on temporary folders holding a link, a directory, a pipe and files at
 * the size limit. Inliner reads through a DirAttachments, answers a stored picture with a marker
 * holding an index, and keeps its data URL at that index. Its picture tests use the fixtures in
 * output_folder and need Attachment1.png and Attachment2.png to hold the same bytes.
 */
#include "quicklook/attachments.h"

#include "quicklook/digest.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace quicklook;

namespace {

// The macro has to be a string literal set by the build, as the compiler joins it to the literal
// after it.
const std::filesystem::path output_folder = TUVORA_FIXTURES "/quicklook/output";

// A file that cannot be opened gives an empty string and no error, so a missing fixture shows up
// only as a failed comparison later.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds the expected URL apart from Inliner. Base64 turns 3 bytes into 4 characters, so the URL
// is longer than the file, and it is the URL's length that the budget tests count.
std::string data_url(std::string_view mime, const std::filesystem::path& path) {
    return "data:" + std::string(mime) + ";base64," + base64(file_bytes(path));
}

} // namespace

TEST(AttachmentName, IsAttachmentDigitsDotAndAShortExtension) {
    struct Case {
        const char* name;
        std::string input;
        bool expected;
    };
    // An extension of eight characters passes and one of nine does not. Refusing slashes and
    // anything before the prefix means that an accepted name cannot lead out of the attachment
    // folder.
    const Case cases[] = {
        {"picture", "Attachment12.png", true},
        {"page", "Attachment3.html", true},
        {"eight-character extension", "Attachment1.abcdefgh", true},
        {"digits in the extension", "Attachment1.mp4", true},
        {"lower-case prefix", "attachment1.png", false},
        {"no digits", "Attachment.png", false},
        {"nothing after the dot", "Attachment1.", false},
        {"nine-character extension", "Attachment1.abcdefghi", false},
        {"second dot", "Attachment1.png.png", false},
        {"path", "../Attachment1.png", false},
        {"slash in the extension", "Attachment1.p/g", false},
        {"no dot", "Attachment1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_attachment_name(c.input), c.expected);
    }
}

TEST(AttachmentName, MimeTypeComesFromTheExtensionInAnyCase) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string_view> expected;
    };
    // The type is judged by the extension alone, in any case. SVG gives no type although it is an
    // image format, so Inliner treats it as no picture.
    const Case cases[] = {
        {"png", "Attachment1.png", "image/png"},
        {"upper-case jpeg", "Attachment1.JPEG", "image/jpeg"},
        {"jpg", "Attachment1.jpg", "image/jpeg"},
        {"tif", "Attachment1.tif", "image/tiff"},
        {"webp", "Attachment1.webp", "image/webp"},
        {"bmp", "Attachment1.Bmp", "image/bmp"},
        {"pdf", "Attachment1.pdf", "application/pdf"},
        {"svg is no picture", "Attachment4.svg", std::nullopt},
        {"style sheet", "Attachment1.css", std::nullopt},
        {"no extension", "Attachment1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_mime(c.input), c.expected);
    }
}

TEST(KeptDataImage, AllowsOnlyRasterDataUrls) {
    struct Case {
        const char* name;
        std::string input;
        bool expected;
    };
    // Case and the blanks around the address are ignored, and base64 is not required, as the gif
    // row shows. This list is narrower than that of image_mime: bmp has a type there but is not
    // kept here.
    const Case cases[] = {
        {"png", "data:image/png;base64,AAAA", true},
        {"upper case with blanks around", "  DATA:IMAGE/JPEG;base64,AAAA ", true},
        {"gif", "data:image/gif,x", true},
        {"webp", "data:image/webp;base64,AAAA", true},
        {"svg", "data:image/svg+xml,<svg onload=alert(1)>", false},
        {"html", "data:text/html,<script>", false},
        {"bmp is not kept inline", "data:image/bmp;base64,AAAA", false},
        {"address", "https://example.com/a.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_kept_data_image(c.input), c.expected);
    }
}

TEST(StripControls, RemovesC0ExceptTabAndLineBreaksAndRemovesDelAndC1) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The explicit length 6 keeps the nul, which would otherwise end the string. Literals are
    // split after some escapes because a following b or c would be read as another hex digit.
    const Case cases[] = {
        {"tab and line breaks stay", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"nul, picture marker and escape go",
         std::string("a\0b\x01"
                     "c\x1b",
                     6),
         "abc"},
        {"delete goes",
         "a\x7f"
         "b",
         "ab"},
        {"c1 controls go",
         "a\xC2\x80"
         "b\xC2\x9F"
         "c",
         "abc"},
        {"no-break space and other text stay", "\xC2\xA0\xC3\xA9\xE2\x80\xA8",
         "\xC2\xA0\xC3\xA9\xE2\x80\xA8"},
    };
    // C1 controls are two bytes in UTF-8, C2 80 to C2 9F. C2 A0 shares the first byte and E2 80 A8
    // contains an 80, yet both must stay, so neither byte can be judged alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip_controls(c.input), c.expected);
    }
}

TEST(DirAttachments, ReadsOnlyRegularFilesWithAttachmentNames) {
    TempDir dir;
    dir.write("Attachment1.png", "png bytes");
    dir.write("notes.png", "not an attachment name");
    // The link points to a picture that can be read, so a refusal can only be due to the link
    // itself.
    std::filesystem::create_symlink(output_folder / "Attachment1.png", dir.path() / "Attachment2.png");
    std::filesystem::create_directory(dir.path() / "Attachment3.png");
    // Nobody writes to this pipe. An ordinary open for reading would wait for a writer and hang
    // the test, so the reader has to turn it away without waiting.
    ASSERT_EQ(::mkfifo((dir.path() / "Attachment4.png").c_str(), 0600), 0);
    {
        std::ofstream(dir.path() / "Attachment5.png").close();
        // Grows the empty file to one byte over the limit without writing 48 MiB from the test.
        std::filesystem::resize_file(dir.path() / "Attachment5.png", max_attachment_bytes + 1);
    }

    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> expected;
    };
    // Every refusal looks the same, an empty optional, whether the name, the kind of file or the
    // size was the reason, or the file is missing.
    const Case cases[] = {
        {"regular file", "Attachment1.png", "png bytes"},
        {"other names are never looked up", "notes.png", std::nullopt},
        {"symbolic link to a readable picture", "Attachment2.png", std::nullopt},
        {"directory", "Attachment3.png", std::nullopt},
        {"named pipe", "Attachment4.png", std::nullopt},
        {"one byte over 48 MiB", "Attachment5.png", std::nullopt},
        {"missing", "Attachment6.png", std::nullopt},
    };
    const DirAttachments attachments(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attachments.read(c.input), c.expected);
    }
}

TEST(DirAttachments, ReadsAFileOfExactlyFortyEightMebibytes) {
    TempDir dir;
    {
        std::ofstream(dir.path() / "Attachment1.pdf").close();
        // The limit itself is still allowed; together with the file one byte larger in the test
        // above this fixes the boundary.
        std::filesystem::resize_file(dir.path() / "Attachment1.pdf", max_attachment_bytes);
    }
    const auto bytes = DirAttachments(dir.path()).read("Attachment1.pdf");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), max_attachment_bytes);
}

TEST(Inliner, StoresEachDistinctPictureOnceAndReusesItsIndex) {
    const DirAttachments attachments(output_folder);
    Inliner inliner(attachments, 50'331'648);
    // The same logo on three slides, then the same bytes under a second name, then another picture.
    EXPECT_EQ(inliner.picture("Attachment1.png"), "\x01"
                                                  "0\x01");
    EXPECT_EQ(inliner.picture("Attachment1.png"), "\x01"
                                                  "0\x01");
    // Another name with the same bytes gets index 0 again, so pictures are matched by content and
    // not by name.
    EXPECT_EQ(inliner.picture("Attachment2.png"), "\x01"
                                                  "0\x01");
    EXPECT_EQ(inliner.picture("Attachment5.gif"), "\x01"
                                                  "1\x01");
    ASSERT_EQ(inliner.pictures().size(), 2u);
    EXPECT_EQ(inliner.pictures()[0], data_url("image/png", output_folder / "Attachment1.png"));
    EXPECT_EQ(inliner.pictures()[1], data_url("image/gif", output_folder / "Attachment5.gif"));
    // Each stored URL is charged once at its full length, prefix included. The two repeated
    // references to the first picture cost nothing.
    EXPECT_EQ(inliner.budget(), 50'331'648 - inliner.pictures()[0].size() - inliner.pictures()[1].size());
    EXPECT_EQ(inliner.omitted(), 0u);
}

TEST(Inliner, CountsEveryReferenceToAPictureThatDoesNotFitTheBudget) {
    const DirAttachments attachments(output_folder);
    const std::uint64_t png = data_url("image/png", output_folder / "Attachment1.png").size();
    const std::uint64_t gif = data_url("image/gif", output_folder / "Attachment5.gif").size();
    // The cases below use the gif's size as a budget that is too small for the png, which holds
    // only while this is true.
    ASSERT_LT(gif, png);

    struct Case {
        const char* name;
        std::uint64_t budget;
        std::vector<std::string> references;
        std::size_t pictures;
        std::uint32_t omitted;
        std::uint64_t left;
    };
    // Omissions count references, not pictures: one png that does not fit, named three times,
    // gives 3. A refusal leaves the budget as it was, so with a budget of exactly gif the png is
    // refused, the gif is stored and 0 remains.
    const Case cases[] = {
        {"one byte short, named three times",
         png - 1,
         {"Attachment1.png", "Attachment1.png", "Attachment1.png"},
         0,
         3,
         png - 1},
        {"same bytes under another name count too",
         png - 1,
         {"Attachment1.png", "Attachment2.png"},
         0,
         2,
         png - 1},
        {"exactly the budget", png, {"Attachment1.png", "Attachment1.png"}, 1, 0, 0},
        {"the first that fits is stored, the next is not",
         png,
         {"Attachment1.png", "Attachment5.gif", "Attachment5.gif"},
         1,
         2,
         0},
        {"a smaller picture still fits after a large one was refused",
         gif,
         {"Attachment1.png", "Attachment5.gif"},
         1,
         1,
         0},
        {"svg is unavailable and not counted", 0, {"Attachment4.svg", "Attachment4.svg"}, 0, 0, 0},
        {"missing and non-picture names are not counted", 0, {"Attachment9.png", "Attachment3.css"}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Inliner for each case, since the budget, the stored pictures and the omission
        // count all build up inside it.
        Inliner inliner(attachments, c.budget);
        for (const auto& name : c.references)
            inliner.picture(name);
        EXPECT_EQ(inliner.pictures().size(), c.pictures);
        EXPECT_EQ(inliner.omitted(), c.omitted);
        EXPECT_EQ(inliner.budget(), c.left);
    }
}

TEST(Inliner, ChargeTakesFromTheBudgetOrCountsAnOmission) {
    const DirAttachments attachments(output_folder);
    Inliner inliner(attachments, 100);
    EXPECT_TRUE(inliner.charge(60));
    // 60 of 100 is gone, so 41 does not fit in the remaining 40. The refused charge takes nothing
    // and counts one omission, and the charge of exactly 40 then still succeeds.
    EXPECT_FALSE(inliner.charge(41));
    EXPECT_EQ(inliner.budget(), 40u);
    EXPECT_EQ(inliner.omitted(), 1u);
    EXPECT_TRUE(inliner.charge(40));
    EXPECT_EQ(inliner.budget(), 0u);
}

TEST(Inliner, TextAttachmentsAreDecodedAndStrippedOfControls) {
    TempDir dir;
    // The length counts 12 characters of CSS, \x01, \xff and the line break. The byte \xff is not
    // valid UTF-8 and becomes the replacement character EF BF BD; \x01 is removed, which leaves
    // that byte to the picture markers.
    dir.write("Attachment1.css", std::string("p{color:red}\x01\xff\n", 15));
    {
        std::ofstream(dir.path() / "Attachment2.html").close();
        // Text has a limit of its own, and one byte over it gives no text at all instead of a
        // shortened one.
        std::filesystem::resize_file(dir.path() / "Attachment2.html", max_text_attachment_bytes + 1);
    }
    const DirAttachments attachments(dir.path());
    EXPECT_EQ(Inliner::text(attachments, "Attachment1.css"), "p{color:red}\xEF\xBF\xBD\n");
    EXPECT_EQ(Inliner::text(attachments, "Attachment2.html"), std::nullopt);
    EXPECT_EQ(Inliner::text(attachments, "Attachment3.css"), std::nullopt);
}
