#include "support/temp_dir.h"
#include "util/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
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
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3u);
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
