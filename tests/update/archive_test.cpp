#include "updater/archive.h"
#include "support/temp_dir.h"
#include "update/tarball.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(Archive, UnpacksFoldersFilesModesAndLongNames) {
    TempDir t;
    const std::string deep = "Tuvora/share/icons/hicolor/scalable/apps/a-rather-long-folder-name-for-the-prefix-field/"
                             "com.marvosten.tuvora-with-a-long-name.svg";
    ASSERT_GT(deep.size(), 100u);
    tarball::write(t.path() / "u.tar.gz", {
                                              {"Tuvora/", "", '5', 0755},
                                              {"Tuvora/tuvora", "#!/bin/sh\n", '0', 0755},
                                              {"Tuvora/lib/libx.so.1", std::string(70000, 'L'), '0', 0644},
                                              {deep, "<svg/>", '0', 0644},
                                              {"./Tuvora/./tuvora.desktop", "[Desktop Entry]\n", '0', 0644},
                                          });
    auto r = updater::unpack_tar_gz(t.path() / "u.tar.gz", t.path() / "out");
    ASSERT_TRUE(r.ok()) << r.error();
    fs::path out = t.path() / "out";
    EXPECT_EQ(slurp(out / "Tuvora/tuvora"), "#!/bin/sh\n");
    EXPECT_EQ(slurp(out / "Tuvora/lib/libx.so.1"), std::string(70000, 'L'));
    EXPECT_EQ(slurp(out / deep), "<svg/>");
    EXPECT_EQ(slurp(out / "Tuvora/tuvora.desktop"), "[Desktop Entry]\n");
    EXPECT_EQ(fs::status(out / "Tuvora/tuvora").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(fs::status(out / "Tuvora/lib/libx.so.1").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(Archive, RefusesEntriesThatLeaveTheFolderOrAreNotPlainFiles) {
    struct Case {
        const char* name;
        std::vector<tarball::Entry> entries;
        std::string expected;
    };
    const Case cases[] = {
        {"a parent step", {{"../evil.txt", "x"}}, "the entry ../evil.txt points outside its folder"},
        {"a parent step inside", {{"Tuvora/../../evil.txt", "x"}}, "points outside its folder"},
        {"an absolute name", {{"/tmp/evil.txt", "x"}}, "the entry /tmp/evil.txt points outside its folder"},
        {"a symbolic link", {{"Tuvora/lib", "", '2', 0777, "/etc"}}, "Tuvora/lib is a link, and links are not allowed"},
        {"a hard link", {{"Tuvora/x", "", '1', 0644, "Tuvora/y"}}, "Tuvora/x is a link, and links are not allowed"},
        {"an extended header", {{"PaxHeader/x", "", 'x'}}, "PaxHeader/x has entry type 'x', which is not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        tarball::write(t.path() / "a.tar.gz", c.entries);
        auto r = updater::unpack_tar_gz(t.path() / "a.tar.gz", t.path() / "box/out");
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().starts_with("could not extract the update archive: ")) << r.error();
        EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
        EXPECT_FALSE(fs::exists(t.path() / "box/evil.txt"));
        EXPECT_FALSE(fs::exists(t.path() / "evil.txt"));
    }
}

TEST(Archive, DamagedArchivesFail) {
    const std::string good = tarball::tar({{"Tuvora/tuvora", std::string(5000, 'p'), '0', 0755}});
    std::string bad_sum = good;
    bad_sum[3] = 'X';
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"cut inside a file", good.substr(0, 2000), "it ends inside Tuvora/tuvora"},
        {"no end marker", good.substr(0, good.size() - 1024), "it ends before its end marker"},
        {"a changed header", bad_sum, "a header's checksum does not match"},
        {"not an archive at all", std::string(600, 'z'), "a header's checksum does not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        tarball::write_gz(t.path() / "a.tar.gz", c.bytes);
        auto r = updater::unpack_tar_gz(t.path() / "a.tar.gz", t.path() / "out");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "could not extract the update archive: " + c.expected);
    }
    TempDir t;
    EXPECT_EQ(updater::unpack_tar_gz(t.path() / "missing.tar.gz", t.path() / "out").error(),
              "could not extract the update archive: it cannot be opened");
}
