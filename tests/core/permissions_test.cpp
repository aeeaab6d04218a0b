#include "permissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using permissions::FsScope;

TEST(Permissions, GlobPatterns) {
    struct Case {
        const char* pattern;
        const char* text;
        bool paths;
        bool expected;
    };
    const Case cases[] = {
        {"/d/**", "/d/a/b/c.json", true, true},
        {"/d/**", "/d", true, false},
        {"/d", "/d", true, true},
        {"/d", "/d/x", true, false},
        {"/d/wemi-capture-*.png", "/d/wemi-capture-123.png", true, true},
        {"/d/wemi-capture-*.png", "/d/sub/wemi-capture-1.png", true, false},
        {"/d/*.json", "/d/a/b.json", true, false},
        {"/d/**/x", "/d/x", true, true},
        {"/d/**/x", "/d/a/b/x", true, true},
        {"/d/?.md", "/d/a.md", true, true},
        {"/d/?.md", "/d/ab.md", true, false},
        {"https://canvas.sydney.edu.au/*", "https://canvas.sydney.edu.au/courses/1/assignments", false, true},
        {"https://canvas.sydney.edu.au/*", "https://canvas.sydney.edu.au.evil.com/", false, false},
        {"https://canvas.sydney.edu.au/*", "http://canvas.sydney.edu.au/x", false, false},
        {"mailto:*", "mailto:tutor@example.edu", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(permissions::glob_match(c.pattern, c.text, c.paths), c.expected);
    }
}

TEST(Permissions, WindowGrants) {
    struct Case {
        const char* command;
        const char* label;
        bool expected;
    };
    const Case cases[] = {
        {"plugin:fs|read_file", "main", true},
        {"plugin:fs|read_file", "wemi-popover", false},
        {"plugin:store|get", "wemi-orb", false},
        {"plugin:store|get", "main", true},
        {"plugin:opener|open_url", "wemi-point", false},
        {"plugin:event|emit", "wemi-popover", true},
        {"plugin:window|inner_size", "wemi-orb", true},
        {"plugin:window|start_dragging", "main", true},
        {"plugin:window|start_dragging", "wemi-orb", false},
        {"plugin:window|set_size", "main", false},
        {"plugin:window|close", "main", false},
        {"plugin:notification|notify", "main", false},
        {"plugin:global-shortcut|register", "main", false},
        {"plugin:fs|read_file", "second", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in " + c.label);
        EXPECT_EQ(permissions::granted(c.command, c.label), c.expected);
    }
}

TEST(Permissions, OpenerAllowList) {
    EXPECT_EQ(permissions::opener_patterns().size(), 19u);
    EXPECT_EQ(permissions::opener_patterns().back(), "mailto:*");
    EXPECT_TRUE(permissions::opener_allows("mailto:unit.coordinator@example.edu"));
    EXPECT_TRUE(permissions::opener_allows("https://console.anthropic.com/settings/keys"));
    EXPECT_FALSE(permissions::opener_allows("http://console.anthropic.com/settings/keys"));
    EXPECT_FALSE(permissions::opener_allows("https://example.org/"));
    EXPECT_FALSE(permissions::opener_allows("tel:+61200000000"));
}

TEST(Permissions, FileScopeDecidesOnRealPaths) {
    fs::path root = fs::temp_directory_path() / "tuvora-scope-test";
    fs::remove_all(root);
    fs::path data = root / "data", config = root / "config", docs = root / "Documents", outside = root / "outside";
    for (const auto& d : {data, config, docs / "Tuvora", outside})
        fs::create_directories(d);
    for (const char* f : {"wemi.json", "machine.json", "calendar-hosts.json", "settings.json", "account.json", "ai.json"})
        std::ofstream(data / f) << "{}";
    std::ofstream(outside / "secret.txt") << "x";
    fs::create_symlink(data / "wemi.json", docs / "Tuvora" / "innocent.json");
    fs::create_symlink(outside, docs / "Tuvora" / "escape");
    fs::create_directories(root / "linked-parent");
    fs::create_symlink(data, root / "data-link");

    FsScope scope(data, config, docs);
    struct Case {
        const char* name;
        fs::path path;
        bool allowed;
    };
    const Case cases[] = {
        {"data folder itself", data, true},
        {"a store file", data / "settings.json", true},
        {"a new file deep in data", data / "exports/2026/a.csv", true},
        {"config folder", config / "x.json", true},
        {"notes folder itself", docs / "Tuvora", true},
        {"a new note", docs / "Tuvora/COMP1000/week-1.md", true},
        {"Documents beside the notes folder", docs / "other.md", false},
        {"the companion state", data / "wemi.json", false},
        {"approved calendar hosts", data / "calendar-hosts.json", false},
        {"the machine identifier", data / "machine.json", false},
        {"the account session", data / "account.json", false},
        {"the AI choices", data / "ai.json", false},
        {"a capture image", data / "wemi-capture-5.png", false},
        {"dot-dot into a denied file", data / "x/../wemi.json", false},
        {"dot-dot out of the scope", docs / "Tuvora/../../outside/secret.txt", false},
        {"a symlink onto a denied file", docs / "Tuvora/innocent.json", false},
        {"through a symlinked folder leaving the scope", docs / "Tuvora/escape/secret.txt", false},
        {"a denied file reached through a linked data folder", root / "data-link/wemi.json", false},
        {"an allowed file through a linked data folder", root / "data-link/settings.json", true},
        {"outside everything", outside / "secret.txt", false},
        {"relative path", "settings.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scope.check(c.path.string()).ok(), c.allowed);
    }

    // A folder that holds denied files cannot be moved, or the files would leave the deny list with
    // it (the data folder into the config folder, say); other folders move freely.
    fs::create_directories(data / "exports");
    const Case moves[] = {
        {"the data folder", data, false},
        {"the data folder through dot-dot", data / "exports/..", false},
        {"a denied file", data / "account.json", false},
        {"a folder without denied files", data / "exports", true},
        {"the notes folder", docs / "Tuvora", true},
        {"a new name in the config folder", config / "moved", true},
    };
    for (const auto& c : moves) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scope.check_move(c.path.string()).ok(), c.allowed);
    }

    // A picked folder joins the scope with everything inside it; denied files stay denied.
    EXPECT_FALSE(scope.check((outside / "secret.txt").string()).ok());
    EXPECT_TRUE(scope.add(outside, true));
    EXPECT_FALSE(scope.add(outside, true));
    EXPECT_TRUE(scope.check((outside / "secret.txt").string()).ok());
    EXPECT_TRUE(scope.check(outside.string()).ok());
    EXPECT_FALSE(scope.check((root / "outside-other/x").string()).ok());
    EXPECT_FALSE(scope.check((data / "wemi.json").string()).ok());
    fs::remove_all(root);
}
