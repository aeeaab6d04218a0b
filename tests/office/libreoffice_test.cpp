// Real LibreOffice: a document, a deck and a workbook made at test time preview as a PDF and convert
// to PDF files. Every LibreOffice run costs seconds, so the files are made once for the suite.
#include "office.h"
#include "quicklook.h"
#include "quicklook/digest.h"
#include "support/temp_dir.h"
#include "util/files.h"
#include "util/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file that can't be read gives an empty string, so a missing PDF fails the caller's content
// check instead of throwing.
std::string slurp(const fs::path& p) { return util::read_text(p).value_or(""); }

// Asks a shell for soffice under the same PATH the maker script gets below, so a program found
// here can be found there too. A shell that can't start counts as not installed.
bool has_soffice() {
    util::ProcessSpec spec;
    spec.argv = {"sh", "-c", "command -v soffice"};
    spec.env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    auto r = util::run_process(spec);
    return r.ok() && r.value().succeeded();
}

class LibreOffice : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!has_soffice())
            return;
        s_dir = std::make_unique<TempDir>();
        util::ProcessSpec spec;
        spec.argv = {TUVORA_SOURCE_DIR "/tests/support/make-office", (s_dir->path() / "notes" / "Unit 1").string()};
        spec.env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
        // Covers the whole making of the three files, not one LibreOffice run.
        spec.deadline = std::chrono::minutes(5);
        auto r = util::run_process(spec);
        s_made = r.ok() && r.value().succeeded();
        // The failure is recorded once with the script's stderr, or with the start error if it
        // didn't run. s_made stays false, so SetUp then stops each test.
        if (!s_made)
            ADD_FAILURE() << (r.ok() ? r.value().err : r.error());
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        // A null s_dir means that SetUpTestSuite found no soffice. The check must come first,
        // because notes() and setup() dereference s_dir.
        if (!s_dir)
            GTEST_SKIP() << "LibreOffice (soffice) is not installed";
        ASSERT_TRUE(s_made);
    }

    static fs::path notes() { return s_dir->path() / "notes"; }
    // The profile lives in the suite's own folder, so both tests share it and the user's
    // LibreOffice profile stays out of the run.
    static office::Setup setup() {
        office::Setup s;
        s.shared_profile = s_dir->path() / "cache" / "office" / "profile";
        return s;
    }

    static inline std::unique_ptr<TempDir> s_dir;
    static inline bool s_made = false;
};

} // namespace

TEST_F(LibreOffice, DocumentsDecksAndWorkbooksPreviewAsPdf) {
    const auto cache = s_dir->path() / "cache";
    const auto runner = quicklook::office_runner(setup());
    for (const auto* rel : {"Unit 1/notes.docx", "Unit 1/deck.pptx", "Unit 1/book.xlsx"}) {
        SCOPED_TRACE(rel);
        const auto r = quicklook::preview(rel, notes().string(), cache, runner);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().kind, quicklook::PreviewKind::Pdf);
        ASSERT_TRUE(r.value().pdf);
        // Four base64 characters encode exactly three bytes, here "%PD". Later characters would
        // also depend on bytes after "%PDF-", so only the first four can be compared.
        EXPECT_TRUE(r.value().pdf->starts_with(quicklook::base64("%PDF-").substr(0, 4)));
        EXPECT_TRUE(r.value().pages.empty());
    }
}

TEST_F(LibreOffice, DocumentsDecksAndWorkbooksConvertToPdfFiles) {
    const std::vector<fs::path> roots{notes()};
    for (const auto* name : {"notes.docx", "deck.pptx", "book.xlsx"}) {
        SCOPED_TRACE(name);
        const auto r = office::office_to_pdf((notes() / "Unit 1" / name).string(), roots, setup());
        ASSERT_TRUE(r.ok()) << r.error();
        // The PDF's name keeps the source extension, as in notes.docx.pdf, so a document and a
        // deck with the same stem get different files.
        EXPECT_EQ(r.value(), (notes() / "Unit 1" / "_converted" / (std::string(name) + ".pdf")).string());
        EXPECT_TRUE(slurp(r.value()).starts_with("%PDF-"));
    }
}
