#include "canvas.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string M(canvas::k_outside_roots);

// Every entry below `dir`, links not followed, so a test sees exactly what confinement created.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.insert(fs::relative(e.path(), dir).string());
    return out;
}

// base/
//   notes/            a root: existing/, file.txt, out -> ../outside, dangling -> ../nowhere
//   notes2/           a sibling whose name starts with the root's
//   data/             a second root
//   outside/
//   linked -> notes   the notes folder reached through a link
struct Tree {
    TempDir dir;
    fs::path base = dir.path();
    Tree() {
        fs::create_directories(base / "notes/existing");
        fs::create_directories(base / "notes2");
        fs::create_directories(base / "data");
        fs::create_directories(base / "outside");
        dir.write("notes/file.txt", "not a folder");
        fs::create_directory_symlink("../outside", base / "notes/out");
        fs::create_directory_symlink("../nowhere", base / "notes/dangling");
        fs::create_directory_symlink("notes", base / "linked");
    }
    // "@" stands for the base folder.
    fs::path at(const std::string& p) const {
        return p.starts_with("@") ? fs::path(base.string() + p.substr(1)) : fs::path(p);
    }
};

} // namespace

TEST(ConfineDest, AnswersACanonicalDirectoryInsideARootOrRefuses) {
    struct Case {
        const char* name;
        std::string dest;
        std::vector<std::string> roots;
        std::string expected; // "@..." a path, anything else the error text
        std::set<std::string> created;
    };
    const Case cases[] = {
        {"relative destination", "notes/existing", {"@/notes"}, M, {}},
        {"relative destination that names the root", ".", {"@/notes"}, M, {}},
        {"parent component, even though it resolves inside", "@/notes/existing/../existing", {"@/notes"}, M, {}},
        {"parent component at the end", "@/notes/existing/..", {"@/notes"}, M, {}},
        {"the root itself", "@/notes", {"@/notes"}, "@/notes", {}},
        {"the root with dot and slashes", "@/notes/./existing//", {"@/notes"}, "@/notes/existing", {}},
        {"two new levels below an existing folder", "@/notes/existing/Unit 1/Week 2", {"@/notes"},
         "@/notes/existing/Unit 1/Week 2", {"notes/existing/Unit 1", "notes/existing/Unit 1/Week 2"}},
        {"a regular file", "@/notes/file.txt", {"@/notes"}, M, {}},
        {"below a regular file", "@/notes/file.txt/sub/deeper", {"@/notes"}, M, {}},
        {"through a link that leaves the root", "@/notes/out/new", {"@/notes"}, M, {}},
        {"a link that leaves the root, itself", "@/notes/out", {"@/notes"}, M, {}},
        {"root given through a link, destination through the link", "@/linked/a", {"@/linked"}, "@/notes/a",
         {"notes/a"}},
        {"root given through a link, destination by the real path", "@/notes/b", {"@/linked"}, "@/notes/b",
         {"notes/b"}},
        {"root by the real path, destination through a link", "@/linked/existing", {"@/notes"}, "@/notes/existing", {}},
        {"a missing root is ignored", "@/notes/c", {"@/missing", "@/notes"}, "@/notes/c", {"notes/c"}},
        {"the second root", "@/data/downloads", {"@/notes", "@/data"}, "@/data/downloads", {"data/downloads"}},
        {"every root missing", "@/notes/existing", {"@/missing", "@/also-missing"}, M, {}},
        {"no roots at all", "@/notes/existing", {}, M, {}},
        {"a sibling that only shares the name's start", "@/notes2/x", {"@/notes"}, M, {}},
        {"outside every root, not yet existing", "@/outside/new/deeper", {"@/notes"}, M, {}},
        {"a NUL byte", std::string("@/notes/a\0/b", 12), {"@/notes"}, M, {}},
        {"a dangling link in the way", "@/notes/dangling/x", {"@/notes"},
         "Couldn't create the download folder (File exists (os error 17))", {}},
    };
    const mode_t mask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        std::vector<fs::path> roots;
        for (const auto& r : c.roots)
            roots.push_back(t.at(r));
        const auto before = listing(t.base);
        auto got = canvas::confine_dest(t.at(c.dest), roots);
        if (c.expected.starts_with("@")) {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(*got, t.at(c.expected));
        } else {
            ASSERT_FALSE(got.ok()) << *got;
            EXPECT_EQ(got.error(), c.expected);
        }
        std::set<std::string> created;
        for (const auto& entry : listing(t.base))
            if (!before.contains(entry))
                created.insert(entry);
        EXPECT_EQ(created, c.created);
        for (const auto& entry : created)
            EXPECT_EQ(fs::status(t.base / entry).permissions(), fs::perms(0755)) << entry;
    }
    ::umask(mask);
}

TEST(ConfineDest, RootOfTheFileSystemHoldsEverything) {
    Tree t;
    const std::vector<fs::path> roots = {"/"};
    auto got = canvas::confine_dest(t.base / "linked" / "existing", roots);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, t.base / "notes/existing");
}

// A read-only volume needs a mount of our own: a private mount namespace in a child process, so the
// mount is never seen outside it. The child reports the two answers through a pipe.
TEST(ConfineDest, ReadOnlyVolumeReportsTheSystemsErrorAndAcceptsWhatExists) {
    TempDir dir;
    const fs::path volume = dir.path() / "volume";
    fs::create_directory(volume);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(fds[0]);
        auto report = [&](const std::string& line) {
            std::string out = line + "\n";
            (void)!::write(fds[1], out.data(), out.size());
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=1m") != 0) {
            report("skip");
            ::_exit(0);
        }
        fs::create_directory(volume / "notes");
        fs::create_directory(volume / "notes/existing");
        if (::mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            report("skip");
            ::_exit(0);
        }
        const std::vector<fs::path> roots = {volume / "notes"};
        auto missing = canvas::confine_dest(volume / "notes/new", roots);
        report(missing.ok() ? "ok " + missing->string() : missing.error());
        auto present = canvas::confine_dest(volume / "notes/existing", roots);
        report(present.ok() ? "ok " + present->string() : present.error());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (text == "skip\n")
        GTEST_SKIP() << "a private mount namespace needs CAP_SYS_ADMIN, which this run does not have";
    EXPECT_EQ(text, "Couldn't create the download folder (Read-only file system (os error 30))\nok " +
                        (volume / "notes/existing").string() + "\n");
}
