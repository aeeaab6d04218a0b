#include "support/temp_dir.h"
#include "util/files.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <map>
#include <thread>
#include <vector>
#include <sys/stat.h>

namespace {

mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// How many entries a folder holds: a failed write or rename leaves no temporary file behind.
size_t entries_in(const std::filesystem::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(Files, WholeWritesReplaceTheFileAndKeepTheRightAccess) {
    TempDir dir;
    auto state = dir.path() / "wemi.json";
    ASSERT_TRUE(util::write_whole(state, "{\"a\":1}").ok());
    EXPECT_EQ(util::read_text(state), "{\"a\":1}");
    EXPECT_EQ(mode_of(state), 0600u);

    auto note = dir.write("note.md", "old");
    ::chmod(note.c_str(), 0640);
    ASSERT_TRUE(util::write_whole(note, "new", util::Access::Shared).ok());
    EXPECT_EQ(util::read_text(note), "new");
    EXPECT_EQ(mode_of(note), 0640u);

    // A target that cannot be replaced leaves everything as it was, with no temporary file behind.
    std::filesystem::create_directories(dir.path() / "folder" / "inside");
    EXPECT_FALSE(util::write_whole(dir.path() / "folder", "x").ok());
    EXPECT_EQ(entries_in(dir.path()), 3u);
}

TEST(Files, ReadingSomethingOtherThanARegularFileGivesNothing) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "ai.json");
    auto fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(util::read_text(dir.path() / "ai.json").has_value());
    EXPECT_FALSE(util::read_text(fifo).has_value());
    EXPECT_FALSE(util::read_text(dir.path() / "missing").has_value());
}

TEST(Files, AWholeReadSaysWhyItGaveNothing) {
    TempDir dir;
    auto small = dir.write("small.json", "12345");
    std::filesystem::create_directories(dir.path() / "folder");
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::size_t limit;
        util::FileRead::Kind kind;
        int error;
    };
    const Case cases[] = {
        {"within the limit", small, 5, util::FileRead::Kind::Text, 0},
        {"over the limit", small, 4, util::FileRead::Kind::TooLarge, 0},
        {"missing", dir.path() / "missing", 5, util::FileRead::Kind::Missing, ENOENT},
        {"a folder", dir.path() / "folder", 5, util::FileRead::Kind::Unreadable, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const util::FileRead read = util::read_whole(c.file, c.limit);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.text, c.kind == util::FileRead::Kind::Text ? "12345" : "");
    }
    EXPECT_EQ(util::os_error(ENOENT), "No such file or directory (os error 2)");
}

// Byte answers for the page are read straight into their buffer: the same bytes as a text read and
// the same refusals, also for a file whose size the system does not state (as with /proc's files),
// which is read whole, or refused once what was read passes the limit.
TEST(Files, AWholeReadIntoBytesGivesWhatATextReadGives) {
    using Kind = util::FileRead::Kind;
    TempDir dir;
    const auto small = dir.write("small.bin", std::string_view("12\0" "45", 5));
    const auto empty = dir.write("empty.bin", "");
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::size_t limit;
        Kind kind;
        std::size_t least; // the fewest bytes a successful read gives
    };
    const Case cases[] = {
        {"within the limit", small, 5, Kind::Text, 5},
        {"an empty file", empty, 5, Kind::Text, 0},
        {"over the limit", small, 4, Kind::TooLarge, 0},
        {"a file whose size is not stated", "/proc/version", 1 << 20, Kind::Text, 20},
        {"one that passes the limit only as it is read", "/proc/version", 16, Kind::TooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto open = [&] { return util::Fd(::open(c.file.c_str(), O_RDONLY | O_CLOEXEC)); };
        const util::FileRead text = util::read_whole(open(), c.limit);
        util::Bytes bytes{1, 2, 3};
        const util::FileRead read = util::read_whole(open(), c.limit, bytes);
        EXPECT_EQ(text.kind, c.kind);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_TRUE(read.text.empty());
        EXPECT_GE(text.text.size(), c.least);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text.text);
    }
}

// A path checked while it held no link can be swapped for one before the open; the open then refuses
// it rather than follow the link out of the checked place, whether the last name or a folder above it
// was swapped.
TEST(Files, AnExactOpenRefusesALinkSwappedInAfterTheCheck) {
    TempDir dir;
    const auto secret = dir.write("outside/secret.txt", "private");
    const auto note = dir.write("notes/week-1.md", "mine");
    dir.write("notes/sub/inner.md", "inner");
    struct Case {
        const char* name;
        std::filesystem::path checked; // the path as checked, before the swap
        std::filesystem::path swapped; // what is replaced by a link
        std::filesystem::path target;  // where the link points
    };
    const Case cases[] = {
        {"the file itself", note, note, secret},
        {"a folder above the file", dir.path() / "notes/sub/inner.md", dir.path() / "notes/sub",
         dir.path() / "outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = util::open_exact(c.checked, O_RDONLY);
        ASSERT_TRUE(before.ok()) << before.error();
        std::filesystem::remove_all(c.swapped);
        std::filesystem::create_symlink(c.target, c.swapped);
        auto after = util::open_exact(c.checked, O_RDONLY);
        EXPECT_FALSE(after.ok());
        auto created = util::open_exact(c.checked, O_WRONLY | O_CREAT | O_APPEND, 0600);
        EXPECT_FALSE(created.ok());
    }
    EXPECT_EQ(util::read_whole(secret).text, "private");
}

TEST(Files, AnExactOpenReadsAPlainFileAndRefusesAFifoAsNotRegular) {
    TempDir dir;
    const auto note = dir.write("note.md", "hello");
    auto fd = util::open_exact(note, O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(fd.ok()) << fd.error();
    EXPECT_EQ(util::read_whole(std::move(*fd), 1024).text, "hello");

    const auto fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pipe = util::open_exact(fifo, O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(pipe.ok()) << pipe.error();
    auto read = util::read_whole(std::move(*pipe), 1024);
    EXPECT_EQ(read.kind, util::FileRead::Kind::Unreadable);
    EXPECT_EQ(read.error, EINVAL);
}

// Two writers that each found a name free must not replace each other's file.
TEST(Files, ANewFileIsNeverWrittenOverAnother) {
    TempDir dir;
    auto snapshot = dir.path() / "snapshot-1.md";
    ASSERT_TRUE(util::write_new(snapshot, "first", util::Access::Shared).ok());
    EXPECT_EQ(util::read_text(snapshot), "first");
    EXPECT_EQ(mode_of(snapshot) & 0600, 0600u);

    auto again = util::write_new(snapshot, "second", util::Access::Shared);
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.error().find("File exists"), std::string::npos) << again.error();
    EXPECT_EQ(util::read_text(snapshot), "first");

    // A link or a folder at the name is not replaced either, and no temporary file stays behind.
    std::filesystem::create_symlink("nowhere", dir.path() / "dangling.md");
    std::filesystem::create_directory(dir.path() / "folder.md");
    EXPECT_FALSE(util::write_new(dir.path() / "dangling.md", "x").ok());
    EXPECT_FALSE(util::write_new(dir.path() / "folder.md", "x").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dangling.md"));
    EXPECT_EQ(entries_in(dir.path()), 3u);
}

// Writers racing for one free name, one of them another program that made the file first: exactly
// one writer wins each name, every loser is told "File exists", and each file holds its winner's text.
TEST(Files, NewFilesRacingForOneNameHaveOneWinnerEach) {
    TempDir dir;
    dir.write("taken.md", "already here");
    constexpr int k_writers = 6;
    constexpr int k_names = 40;
    std::vector<std::atomic<int>> wins(k_names);
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < k_writers; ++w)
        writers.emplace_back([&, w] {
            for (int n = 0; n < k_names; ++n) {
                auto r = util::write_new(dir.path() / fmt::format("note-{}.md", n), fmt::format("writer {}", w),
                                         util::Access::Shared);
                if (r.ok())
                    ++wins[n];
                else if (r.error().find("File exists") != std::string::npos)
                    ++refused;
            }
            auto taken = util::write_new(dir.path() / "taken.md", "mine", util::Access::Shared);
            if (!taken.ok() && taken.error().find("File exists") != std::string::npos)
                ++refused;
        });
    for (auto& t : writers)
        t.join();
    for (int n = 0; n < k_names; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(wins[n].load(), 1);
        auto text = util::read_text(dir.path() / fmt::format("note-{}.md", n));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->rfind("writer ", 0), 0u) << *text;
    }
    EXPECT_EQ(refused.load(), k_writers * k_names - k_names + k_writers);
    EXPECT_EQ(util::read_text(dir.path() / "taken.md"), "already here");
    // No temporary file of a losing writer stays behind.
    EXPECT_EQ(entries_in(dir.path()), static_cast<size_t>(k_names + 1));
}

TEST(Files, ARenameWithoutReplacingRefusesATakenName) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool done;
    };
    const Case cases[] = {
        {"onto a free name", "a.md", "b.md", true},
        {"onto an existing file", "a.md", "taken.md", false},
        {"onto an existing folder", "a.md", "folder", false},
        {"a folder onto an existing file", "folder", "taken.md", false},
        {"a folder onto a free name", "folder", "moved", true},
        {"only the letter case", "a.md", "A.md", true},
        {"into a missing folder", "a.md", "missing/a.md", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("a.md", "note");
        dir.write("taken.md", "other");
        dir.write("folder/inside.md", "x");
        auto r = util::rename_no_replace(dir.path() / c.from, dir.path() / c.to);
        EXPECT_EQ(r.ok(), c.done) << (r.ok() ? "" : r.error());
        EXPECT_EQ(fs::exists(dir.path() / c.from), !c.done);
        EXPECT_EQ(util::read_text(dir.path() / "taken.md"), "other");
        if (!c.done && fs::exists(dir.path() / c.to)) {
            EXPECT_NE(r.error().find("File exists"), std::string::npos) << r.error();
        }
    }
}

// On a folder that ignores letter case, "Note.md" and "note.md" name one file, so the new name is
// taken by the file itself and the rename steps through a temporary name. Where two names lead to one
// file that are really two entries (hard links here), the second step finds the name taken: the
// rename is refused and both names stay as they were.
TEST(Files, ARenameOntoAnotherNameOfTheSameFileGoesThroughATemporaryName) {
    namespace fs = std::filesystem;
    TempDir dir;
    auto note = dir.write("Note.md", "note");
    fs::create_hard_link(note, dir.path() / "note.md");
    auto r = util::rename_no_replace(note, dir.path() / "note.md");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("File exists"), std::string::npos) << r.error();
    EXPECT_EQ(util::read_text(note), "note");
    EXPECT_EQ(util::read_text(dir.path() / "note.md"), "note");
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

TEST(Files, AListingCarriesEachEntrysSizeAndTime) {
    namespace fs = std::filesystem;
    TempDir dir;
    auto note = dir.write("note.md", "12345");
    dir.write("unit/week-1.md", "x");
    fs::create_symlink(note, dir.path() / "linked.md");
    fs::create_symlink("nowhere", dir.path() / "dangling.md");
    fs::create_directory_symlink(dir.path() / "unit", dir.path() / "linked-unit");
    // A known time, in whole milliseconds, as the listing gives them.
    const struct timespec times[2] = {{1700000000, 123000000}, {1700000000, 123000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, note.c_str(), times, 0), 0);

    auto listed = util::list_folder(dir.path());
    ASSERT_TRUE(listed.ok()) << listed.error();
    std::map<std::string, util::FolderEntry> by_name;
    for (auto& e : *listed)
        by_name[e.name] = e;
    ASSERT_EQ(by_name.size(), 5u);
    struct Case {
        const char* name;
        bool directory, file, link;
    };
    const Case cases[] = {
        {"note.md", false, true, false},
        {"unit", true, false, false},
        {"linked.md", false, true, true},
        {"dangling.md", false, false, true},
        // A linked folder says it is a link, so a walk can leave it out without a second look.
        {"linked-unit", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& e = by_name[c.name];
        EXPECT_EQ(e.is_directory, c.directory);
        EXPECT_EQ(e.is_file, c.file);
        EXPECT_EQ(e.is_symlink, c.link);
    }
    EXPECT_EQ(by_name["note.md"].size, 5u);
    EXPECT_EQ(by_name["note.md"].mtime_ms, 1700000000123);
    // A linked note is described by its file, so an edit to it shows in the listing.
    EXPECT_EQ(by_name["linked.md"].size, 5u);
    EXPECT_EQ(by_name["linked.md"].mtime_ms, 1700000000123);
    EXPECT_EQ(by_name["dangling.md"].size, 7u);

    auto missing = util::list_folder(dir.path() / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
}
