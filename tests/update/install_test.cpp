#include "install.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string desktop(std::string_view id, std::string_view version) {
    return "[Desktop Entry]\nType=Application\nName=Tuvora\nExec=tuvora\n" + std::string(install::k_identifier_key) +
           "=" + std::string(id) + "\n" + std::string(install::k_version_key) + "=" + std::string(version) + "\n";
}

// An install folder: the program (a tiny script, so a relaunch really runs something), its desktop
// entry and one file whose content tells copies apart.
fs::path make_folder(const TempDir& t, const fs::path& rel, std::string_view marker, std::string_view version = "0.9.10",
                     std::string_view id = "com.marvosten.tuvora") {
    fs::path folder = t.path() / rel;
    t.write(rel / "tuvora", "#!/bin/sh\nexit 0\n");
    fs::permissions(folder / "tuvora", fs::perms(0755));
    t.write(rel / "tuvora.desktop", desktop(id, version));
    t.write(rel / "share/marker.txt", marker);
    return folder;
}

// Names in a folder, hidden ones included: what a swap left behind.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct ExitApp : TestApp {
    std::vector<std::optional<int>> exits;
    void request_exit(std::optional<int> code) override { exits.push_back(code); }
};

} // namespace

TEST(VersionKey, ReadsThreeNumbersAndCountsAnythingElseAsZero) {
    struct Case {
        const char* input;
        install::VersionKey expected;
    };
    const Case cases[] = {
        {"1.4.2", {1, 4, 2}},
        {"2.0.0-beta.3", {2, 0, 0}},
        {"1.5", {1, 5, 0}},
        {"v1.2.3", {0, 2, 3}},
        {"", {0, 0, 0}},
        {"1.4.10+build.7", {1, 4, 10}},
        {"1..3", {1, 0, 3}},
        {"1.2.3.4", {1, 2, 3}},
        {"1.2.x", {1, 2, 0}},
        {" 1.2.3", {0, 2, 3}},
        {"18446744073709551615.1.1", {18446744073709551615ull, 1, 1}},
        {"18446744073709551616.1.1", {0, 1, 1}},
        {"1-2+3", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(install::version_key(c.input), c.expected);
    }
    // Numbers are compared, not text.
    EXPECT_LT(install::version_key("1.4.9"), install::version_key("1.4.10"));
}

TEST(DesktopEntry, ValuesComeFromTheDesktopEntryGroupOnly) {
    const std::string text = "# Tuvora\n[Desktop Entry]\nName = Tuvora \nX-Tuvora-Version=1.2.3\n"
                             "Name[de]=Tuvora DE\n[Desktop Action new]\nX-Tuvora-Identifier=other\n";
    struct Case {
        const char* key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Name", "Tuvora"},
        {"X-Tuvora-Version", "1.2.3"},
        {"X-Tuvora-Identifier", std::nullopt},
        {"Exec", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(install::parse_desktop_value(text, c.key), c.expected);
    }
}

TEST(Mounts, ImageMountsAreReadOnlyLoopOrImageFileSystems) {
    const std::string text = slurp(fs::path(TUVORA_FIXTURES) / "update/mountinfo.txt");
    auto points = install::parse_mount_points(text);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(points[3], fs::path("/media/sam/Tuvora 0.9.10"));
    EXPECT_EQ(points[5], fs::path("/media/sam/USB STICK"));
    EXPECT_EQ(install::parse_image_mounts(text),
              (std::vector<fs::path>{"/media/sam/Tuvora 0.9.10", "/run/media/sam/tuvora-app"}));
    EXPECT_TRUE(install::parse_image_mounts("not a mount table\n\n").empty());

    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/media/sam/Tuvora 0.9.10/Tuvora", "/media/sam/Tuvora 0.9.10"},
        {"/media/sam/USB STICK/apps/Tuvora", "/media/sam/USB STICK"},
        {"/tmp/x", "/tmp"},
        {"/tmpfiles/x", "/"},
        {"/home/sam/Applications/Tuvora", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(install::volume_root(c.path, points), fs::path(c.expected));
    }
    EXPECT_EQ(install::volume_root("/x", {}), std::nullopt);
}

TEST(Locate, KindsFollowTheFolderItsFileSystemAndTheMountTable) {
    TempDir t;
    fs::path downloads = make_folder(t, "Downloads/Tuvora", "d");
    fs::path apps = make_folder(t, "home/Applications/Tuvora", "a");
    fs::path apps_old = make_folder(t, "home/ApplicationsOld/Tuvora", "o");
    fs::path image = make_folder(t, "image/Tuvora", "i");
    fs::create_directories(t.path() / "build/src");
    t.write("build/src/tuvora", "");
    // /proc is always a file system of its own, so it stands in for "somewhere else" as the temporary
    // folder.
    const std::string image_mount = "88 22 7:0 / " + (t.path() / "image").string() +
                                    " ro,nosuid,nodev shared:51 - squashfs /dev/loop0 ro\n";
    struct Case {
        const char* name;
        std::optional<fs::path> executable;
        fs::path temp;
        std::string mountinfo;
        install::Kind kind;
        bool can_self_update;
        bool has_folder;
    };
    using K = install::Kind;
    const Case cases[] = {
        {"no program path", std::nullopt, t.path(), "", K::Unbundled, true, false},
        {"a build tree has no desktop entry", t.path() / "build/src/tuvora", t.path(), "", K::Unbundled, true, false},
        {"Downloads on the temporary folder's file system", downloads / "tuvora", t.path(), "", K::Elsewhere, true, true},
        {"the home Applications folder", apps / "tuvora", t.path(), "", K::Applications, true, true},
        {"Applications on a file system of its own", apps / "tuvora", "/proc", "", K::Applications, true, true},
        {"ApplicationsOld is not Applications", apps_old / "tuvora", t.path(), "", K::Elsewhere, true, true},
        {"another file system", downloads / "tuvora", "/proc", "", K::OtherDisk, false, true},
        {"a read-only image", image / "tuvora", "/proc", image_mount, K::DiskImage, false, true},
        {"a read-only image elsewhere", downloads / "tuvora", "/proc", image_mount, K::OtherDisk, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install::Environment env{c.executable, t.path() / "home", c.temp, c.mountinfo};
        auto got = install::locate(env);
        EXPECT_EQ(got.location.kind, c.kind);
        EXPECT_EQ(got.location.can_self_update, c.can_self_update);
        EXPECT_EQ(got.folder.has_value(), c.has_folder);
    }
    EXPECT_EQ(install::InstallLocation{}.to_json().dump(), R"({"kind":"unbundled","canSelfUpdate":true})");
    EXPECT_EQ((install::InstallLocation{K::DiskImage, false}.to_json().dump()),
              R"({"kind":"disk_image","canSelfUpdate":false})");
}

TEST(InstallCopy, PlacesANewCopyAndReplacesAnOldOneWhole) {
    TempDir t;
    fs::path source = make_folder(t, "src/Tuvora", "new");
    fs::create_directory_symlink("share", source / "data");
    fs::path apps = t.path() / "Applications";
    fs::create_directories(apps);

    ASSERT_TRUE(install::install_copy(source, apps / "Tuvora").ok());
    EXPECT_EQ(slurp(apps / "Tuvora/share/marker.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(apps / "Tuvora/data"));
    EXPECT_EQ(fs::status(apps / "Tuvora/tuvora").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    make_folder(t, "old/Tuvora", "old");
    t.write("old/Tuvora/stale.txt", "from the old copy");
    fs::remove_all(apps / "Tuvora");
    fs::rename(t.path() / "old/Tuvora", apps / "Tuvora");
    ASSERT_TRUE(install::install_copy(source, apps / "Tuvora").ok());
    EXPECT_EQ(slurp(apps / "Tuvora/share/marker.txt"), "new");
    EXPECT_FALSE(fs::exists(apps / "Tuvora/stale.txt"));
    EXPECT_EQ(names(apps), std::vector<std::string>{"Tuvora"});
}

TEST(InstallCopy, RollsBackWhenTheFinalRenameFails) {
    struct Case {
        const char* name;
        int failing_call; // which rename fails: 1 sets the old copy aside, 2 puts the new one in place
        const char* expected;
    };
    const Case cases[] = {
        {"setting the old copy aside fails",  1,
         "Could not replace the Tuvora already in Applications: Permission denied (os error 13)"},
        {"putting the new copy in place fails", 2, "Could not put Tuvora in Applications: Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        fs::path source = make_folder(t, "src/Tuvora", "new");
        fs::path dest = make_folder(t, "Applications/Tuvora", "old");
        int calls = 0;
        install::RenameFn rename = [&](const fs::path& from, const fs::path& to) {
            if (++calls == c.failing_call)
                return std::make_error_code(std::errc::permission_denied);
            return install::system_rename(from, to);
        };
        auto r = install::install_copy(source, dest, rename);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected);
        EXPECT_EQ(slurp(dest / "share/marker.txt"), "old");
        EXPECT_EQ(names(t.path() / "Applications"), std::vector<std::string>{"Tuvora"});
    }
}

TEST(InstallCopy, ADestinationNeedsAParentAndAName) {
    TempDir t;
    fs::path source = make_folder(t, "src/Tuvora", "new");
    EXPECT_EQ(install::install_copy(source, "Tuvora").error(), "Applications has no parent");
    EXPECT_EQ(install::install_copy(source, t.path() / "Applications/").error(), "no app name");
    auto missing = install::install_copy(t.path() / "nowhere", t.path() / "Tuvora");
    EXPECT_EQ(missing.error(), "Could not copy Tuvora: No such file or directory (os error 2)");
    EXPECT_EQ(names(t.path()), std::vector<std::string>{"src"});
}

TEST(MoveToApplications, CopiesIntoHomeApplicationsStartsTheHelperAndQuits) {
    TempDir t;
    fs::path here = make_folder(t, "Downloads/Tuvora", "running");
    ExitApp app;
    install::Environment env{here / "tuvora", t.path() / "home", t.path(), ""};
    auto r = install::move_to_applications(app, env);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(slurp(t.path() / "home/Applications/Tuvora/share/marker.txt"), "running");
    EXPECT_EQ(names(t.path() / "home/Applications"), std::vector<std::string>{"Tuvora"});
    ASSERT_EQ(app.exits.size(), 1u);
    EXPECT_EQ(app.exits[0], 0);
    // The running copy stays where it was.
    EXPECT_TRUE(fs::exists(here / "tuvora"));
}

TEST(MoveToApplications, RefusalsAndKeptCopies) {
    struct Case {
        const char* name;
        const char* installed_id;      // a folder already in ~/Applications, when set
        const char* installed_version;
        bool home_is_a_file;
        std::optional<std::string> error;
        const char* marker_after; // the marker in ~/Applications/Tuvora afterwards
        bool quits;
    };
    const Case cases[] = {
        {"something else of that name", "org.example.other", "9.9.9", false,
         "Applications already has something called Tuvora that is not Tuvora. Move it and try again", "installed",
         false},
        {"an installed copy without an identifier", "", "9.9.9", false,
         "Applications already has something called Tuvora that is not Tuvora. Move it and try again", "installed",
         false},
        {"a newer installed copy is kept and reopened", "com.marvosten.tuvora", "99.0.0", false, std::nullopt,
         "installed", true},
        {"the same version is kept", "com.marvosten.tuvora", "0.9.10", false, std::nullopt, "installed", true},
        {"an older copy is replaced", "com.marvosten.tuvora", "0.9.9", false, std::nullopt, "running", true},
        {"a copy without a version counts as 0.0.0", "com.marvosten.tuvora", "", false, std::nullopt, "running", true},
        {"Applications cannot be made", nullptr, nullptr, true, "This computer would not let Tuvora write to Applications",
         nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        fs::path here = make_folder(t, "Downloads/Tuvora", "running");
        if (c.installed_id)
            make_folder(t, "home/Applications/Tuvora", "installed", c.installed_version, c.installed_id);
        if (c.home_is_a_file)
            t.write("home", "a file where a folder should be");
        ExitApp app;
        auto r = install::move_to_applications(app, {here / "tuvora", t.path() / "home", t.path(), ""});
        EXPECT_EQ(r.ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(r.error(), *c.error);
        }
        if (c.marker_after) {
            EXPECT_EQ(slurp(t.path() / "home/Applications/Tuvora/share/marker.txt"), c.marker_after);
        }
        EXPECT_EQ(app.exits.size(), c.quits ? 1u : 0u);
    }
}

TEST(MoveToApplications, NothingToDoOrNothingToMove) {
    TempDir t;
    fs::path apps = make_folder(t, "home/Applications/Tuvora", "installed");
    ExitApp app;
    EXPECT_TRUE(install::move_to_applications(app, {apps / "tuvora", t.path() / "home", t.path(), ""}).ok());
    EXPECT_TRUE(app.exits.empty());

    t.write("build/tuvora", "");
    auto r = install::move_to_applications(app, {t.path() / "build/tuvora", t.path() / "home", t.path(), ""});
    EXPECT_EQ(r.error(), "Tuvora is not running from an app, so there is nothing to move");
    EXPECT_TRUE(app.exits.empty());
}

TEST(MoveToApplications, ACopyThatCannotBeStartedStaysInstalledAndTheAppKeepsRunning) {
    TempDir t;
    fs::path here = make_folder(t, "Downloads/Tuvora", "running");
    fs::permissions(here / "tuvora", fs::perms(0644));
    ExitApp app;
    auto r = install::move_to_applications(app, {here / "tuvora", t.path() / "home", t.path(), ""});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with("Copied, but could not reopen Tuvora: ")) << r.error();
    EXPECT_TRUE(r.error().ends_with(". Open it from Applications")) << r.error();
    EXPECT_EQ(slurp(t.path() / "home/Applications/Tuvora/share/marker.txt"), "running");
    EXPECT_TRUE(app.exits.empty());
}

TEST(RelaunchHelper, OrdinaryStartsAreNotTheHelper) {
    const char* plain[] = {"tuvora", nullptr};
    const char* other[] = {"tuvora", "--automation", "1", nullptr};
    const char* bad_pid[] = {"tuvora", "--relaunch-after", "12x", nullptr};
    EXPECT_EQ(install::run_helper(1, const_cast<char**>(plain)), std::nullopt);
    EXPECT_EQ(install::run_helper(3, const_cast<char**>(other)), std::nullopt);
    EXPECT_EQ(install::run_helper(3, const_cast<char**>(bad_pid)), 2);
}

TEST(RelaunchHelper, WaitsForAnEndedProcessEvenBeforeItIsReapedThenStartsTheProgram) {
    // The first child ends at once and is left unreaped (a zombie) while the helper watches it.
    pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    TempDir t;
    t.write("started.sh", "#!/bin/sh\necho \"started $#\" > \"$(dirname \"$0\")/started.txt\"\n");
    fs::permissions(t.path() / "started.sh", fs::perms(0755));
    std::string program = (t.path() / "started.sh").string();
    std::string pid = std::to_string(ended);
    pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        char* argv[] = {program.data(), const_cast<char*>("--relaunch-after"), pid.data(), nullptr};
        auto code = install::run_helper(3, argv);
        ::_exit(code.value_or(99));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(t.path() / "started.txt"), "started 0\n");
    ::waitpid(ended, &status, 0);
}
