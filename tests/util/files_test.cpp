#include "support/temp_dir.h"
#include "util/files.h"

#include <gtest/gtest.h>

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
