/*
 * Exercises what happens to a file dropped on the notch, using real files in temporary folders.
 * One path copies it into a unit folder or the Inbox of the notes folder. The other holds it under
 * a token, which the main window then exchanges once for the bytes, or which is forgotten. Held
 * files live in state shared by the whole process, so the tests of that path clear it first. The
 * last test covers which half of the popover chooses which path.
 */
#include "notch/drops.h"

#include "notch.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, so callers compare with contents that are not
// empty.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole shared state, so tokens left by an earlier test cannot count towards the
// limit on held files.
void reset_held() {
    notch::with_shared([](notch::Shared& s) { s = notch::Shared{}; });
}

// Folds success and failure into one string to compare. A successful call uses up the token, so it
// is not a mere look at the state.
std::string take_error(const std::string& token, const std::string& caller = "main") {
    auto r = notch::take(token, caller);
    return r.ok() ? std::string("<read>") : r.error();
}

} // namespace

TEST(SafeName, CleansOrRefusesDroppedNames) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> expected;
    };
    // Bad characters are removed without a substitute, so "a:b.txt" becomes "ab.txt". Names over
    // 200 bytes are refused, not shortened. A name with nothing left after cleaning gives no
    // value.
    const Case cases[] = {
        {"plain", "notes.pdf", "notes.pdf"},
        {"hidden file loses its dot", ".hidden", "hidden"},
        {"colon and slash removed", "a:b.txt", "ab.txt"},
        {"only dots and spaces", " . .. ", std::nullopt},
        {"control characters removed", std::string("a\x01\tb\x7f.txt"), "ab.txt"},
        {"C1 control removed", "a\xC2\x85" "b", "ab"},
        {"trimmed", "  report.docx  ", "report.docx"},
        {"200 bytes", std::string(200, 'x'), std::string(200, 'x')},
        {"201 bytes", std::string(201, 'x'), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch::safe_name(c.input), c.expected);
    }
}

TEST(FileInto, CopiesIntoTheUnitFolderOrInboxUnderAFreeName) {
    TempDir dir;
    const fs::path root = dir.path() / "Notes";
    fs::create_directories(root);
    const fs::path source = dir.write("Downloads/notes.pdf", "pdf bytes");

    // The unit folder does not exist yet, so the first copy also has to create it.
    EXPECT_EQ(*notch::file_into(root, "COMP1511", source), "COMP1511/notes.pdf");
    // The number goes before the extension and starts at 2, which keeps the file type intact.
    EXPECT_EQ(*notch::file_into(root, "COMP1511", source), "COMP1511/notes 2.pdf");
    EXPECT_EQ(*notch::file_into(root, "COMP1511", source), "COMP1511/notes 3.pdf");
    // Small letters do not make a unit code, so the file goes to the Inbox, as it does with no
    // unit. The next copy finds that name taken there and becomes "notes 2.pdf".
    EXPECT_EQ(*notch::file_into(root, "comp", source), "Inbox/notes.pdf");
    EXPECT_EQ(*notch::file_into(root, std::nullopt, source), "Inbox/notes 2.pdf");
    EXPECT_EQ(read(root / "COMP1511/notes 3.pdf"), "pdf bytes");
    // The dropped file is copied, not moved, so the source must still be whole.
    EXPECT_EQ(read(source), "pdf bytes");
}

TEST(FileInto, RefusesWithTheSentenceThatSaysWhy) {
    TempDir dir;
    const fs::path root = dir.path() / "Notes";
    fs::create_directories(root);
    const fs::path source = dir.write("in/a.txt", "a");
    fs::create_directories(dir.path() / "outside");
    // The unit folder is a link to a place outside the root; following it would put the copy where
    // the user's notes are not.
    fs::create_symlink(dir.path() / "outside", root / "COMP1511");
    ::mkfifo((dir.path() / "in/pipe").c_str(), 0600);

    struct Case {
        const char* name;
        fs::path root;
        std::optional<std::string> unit;
        fs::path source;
        std::string expected;
    };
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a pipe
    // that was not refused at once would hang the test. A file named "..." exists and can be read,
    // but its name cleans to nothing.
    const Case cases[] = {
        {"a folder", root, std::nullopt, dir.path() / "in", "Only files can be filed, not folders"},
        {"a pipe, refused at once", root, std::nullopt, dir.path() / "in/pipe", "Only files can be filed, not folders"},
        {"missing source", root, std::nullopt, dir.path() / "in/none.txt", "That file could not be read"},
        {"no usable name", root, std::nullopt, dir.write("in/...", "x"), "That file has no usable name"},
        {"missing root", dir.path() / "gone", std::nullopt, source,
         "Choose a notes folder in Settings first, then drop it again"},
        {"unit folder linking out of the root", root, "COMP1511", source,
         "That unit folder leads outside your notes folder, so nothing was copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = notch::file_into(c.root, c.unit, c.source);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected);
    }
    // The error alone would not show that nothing was written through the link before the refusal.
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
}

TEST(FileInto, NeverReplacesAFileAndLeavesNothingHalfWritten) {
    TempDir dir;
    const fs::path root = dir.path() / "Notes";
    fs::create_directories(root / "Inbox");
    const fs::path source = dir.write("in/n.txt", "new");
    dir.write("Notes/Inbox/n.txt", "old");
    // Together with n.txt this takes the plain name and the numbers 2 to 9999, which is as far as
    // the search for a free name goes.
    for (int n = 2; n <= 9999; ++n)
        std::ofstream(root / "Inbox" / ("n " + std::to_string(n) + ".txt")) << "old";
    auto full = notch::file_into(root, std::nullopt, source);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), "The copy failed (no free name is left for it in that folder)");
    EXPECT_EQ(read(root / "Inbox/n 9999.txt"), "old");

    // A regular file whose first read fails: the copy fails and the file it started is removed.
    const auto before = std::distance(fs::directory_iterator(root / "Inbox"), fs::directory_iterator());
    // On Linux this passes for a regular file, but a read at its start fails because address 0 is
    // not mapped. The failure thus comes during the copy, after the checks on the source.
    auto broken = notch::file_into(root, std::nullopt, "/proc/self/mem");
    ASSERT_FALSE(broken.ok());
    // Just the start is compared, because the rest depends on the system's own error text.
    EXPECT_TRUE(broken.error().starts_with("The copy failed (")) << broken.error();
    EXPECT_FALSE(fs::exists(root / "Inbox/mem"));
    // The count also catches a leftover under some other name, which the check for "mem" would
    // miss.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "Inbox"), fs::directory_iterator()), before);
}

TEST(FileInto, TwoFilingsOfOneNameAtOnceGiveTwoWholeFiles) {
    TempDir dir;
    const fs::path root = dir.path() / "Notes";
    fs::create_directories(root);
    // At 4 MiB the copies take long enough for the two threads to be likely to overlap.
    const std::string body(4 << 20, 'z');
    const fs::path source = dir.write("in/big.bin", body);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> got(2);
        // Each round uses a new unit folder, so the threads also compete to create it and to take
        // the first name. Each writes its own element of the vector, so no lock is needed.
        std::thread a([&] { got[0] = notch::file_into(root, "RACE" + std::to_string(round), source).value(); });
        std::thread b([&] { got[1] = notch::file_into(root, "RACE" + std::to_string(round), source).value(); });
        a.join();
        b.join();
        // Different names show that neither copy took the other's place; the full sizes show that
        // neither was cut short.
        ASSERT_NE(got[0], got[1]);
        for (const auto& rel : got)
            EXPECT_EQ(fs::file_size(root / rel), body.size());
    }
}

TEST(DropTake, HandsAHeldFileToMainOnce) {
    reset_held();
    TempDir dir;
    // The two files sit on either side of the limit: exactly the maximum must be read, and one
    // byte more must be refused.
    const fs::path exact = dir.write("exact.bin", std::string(notch::k_max_take, 'a'));
    const fs::path over = dir.write("over.bin", std::string(notch::k_max_take + 1, 'b'));

    const auto held = notch::hold(exact);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->token.size(), 24u);
    EXPECT_EQ(held->name, "exact.bin");
    // The refusal to another window must not use up the token, since the main window takes the
    // same one next.
    EXPECT_EQ(take_error(held->token, "wemi-popover"), "Only Tuvora's main window can read a dropped file");
    auto bytes = notch::take(held->token, "main");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), notch::k_max_take);
    // The first successful read let go of the file, so the same token fails the second time.
    EXPECT_EQ(take_error(held->token), "That file is no longer attached. Drop it on the notch again.");

    // Holding does not judge the size; taking does. One byte over 30 MB is reported as 31, so the
    // figure is rounded up and never reads as the permitted size.
    EXPECT_EQ(take_error(notch::hold(over)->token), "That file is 31 MB. Attachments can be up to 30 MB each.");

    ::mkfifo((dir.path() / "pipe").c_str(), 0600);
    // A pipe can be held as well, and taking it must fail instead of waiting for a writer.
    EXPECT_EQ(take_error(notch::hold(dir.path() / "pipe")->token), "That file could not be read");

    const auto forgotten = notch::hold(exact);
    notch::forget(forgotten->token);
    EXPECT_EQ(take_error(forgotten->token), "That file is no longer attached. Drop it on the notch again.");
    EXPECT_FALSE(notch::hold(dir.path() / "..."));
}

TEST(DropTake, FiveHoldsKeepTheNewestFour) {
    reset_held();
    TempDir dir;
    const fs::path file = dir.write("f.txt", "f");
    std::vector<std::string> tokens;
    // The same file gets a separate entry for each hold, so five holds exceed the limit of four
    // and the oldest token stops working.
    for (int i = 0; i < 5; ++i)
        tokens.push_back(notch::hold(file)->token);
    EXPECT_EQ(take_error(tokens[0]), "That file is no longer attached. Drop it on the notch again.");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(take_error(tokens[i]), "<read>") << i;
}

TEST(DropTake, TheCommandAnswersRawBytes) {
    reset_held();
    TempDir dir;
    TestApp app;
    cmd::Table table;
    notch::register_commands(table);
    const auto held = notch::hold(dir.write("a.txt", "hello"));
    auto r = call(table, app, "wemi_notch_drop_take", {{"token", held->token}});
    ASSERT_TRUE(r.ok()) << r.error();
    // The answer must be the bytes alternative of the result; std::get throws if the command
    // answered with anything else, such as JSON.
    const auto& bytes = std::get<cmd::Bytes>(r.outcome->value());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
    // Forgetting an unknown token succeeds, so a caller need not know whether the file is still
    // held.
    EXPECT_TRUE(call(table, app, "wemi_notch_drop_forget", {{"token", "nothing"}}).ok());
}

TEST(PopoverSide, LeftHalfFilesAndRightHalfAsksWhenAllowed) {
    struct Case {
        double width, scale, x;
        bool ask;
        notch::DropSide expected;
    };
    using notch::DropSide;
    // x is in scaled units and the width is not, so the border is width * scale / 2: at scale 2 it
    // is 400, with 399 on the File side and 400 on the Ask side. The border itself belongs to Ask.
    // When asking is not allowed, the right half files too. A width or scale of 0 must still give
    // an answer.
    const Case cases[] = {
        {400, 1, 199, true, DropSide::File}, {400, 1, 200, true, DropSide::Ask},
        {400, 2, 399, true, DropSide::File}, {400, 2, 400, true, DropSide::Ask},
        {400, 1, 300, false, DropSide::File}, {0, 1, 0, true, DropSide::Ask},
        {400, 0, 250, true, DropSide::Ask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.scale << " " << c.x << " " << c.ask);
        EXPECT_EQ(notch::popover_side(c.width, c.scale, c.x, c.ask), c.expected);
    }
}
