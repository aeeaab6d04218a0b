/*
 * Checks what each window may do: which commands it may call, which events it may send, which
 * addresses may be opened and which files may be touched. The name-based rules are tables of
 * command, event or pattern against an expected answer. The file rules run on real directory trees
 * with symbolic links, because they decide on where a path really leads. There `FsScope::check`
 * comes first and yields the resolved path, which `FsScope::confine` then holds to one folder;
 * `check_move` is a stricter question asked for moving whole folders.
 */
#include "permissions.h"
#include "support/temp_dir.h"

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
    // Grants are per command and per window, not per plugin: "wemi-point" may load and get from
    // the store but not set, and even "main" is refused some window commands. A label outside the
    // known windows, such as "second", is refused what "main" may do.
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
        // The point card reads the settings store and writes nothing to it.
        {"plugin:store|load", "wemi-point", true},
        {"plugin:store|get", "wemi-point", true},
        {"plugin:store|set", "wemi-point", false},
        {"plugin:store|delete", "wemi-point", false},
        {"plugin:store|save", "wemi-point", false},
        {"plugin:store|clear", "wemi-point", false},
        {"plugin:store|reset", "wemi-point", false},
        {"plugin:store|load", "wemi-popover", false},
        {"plugin:fs|read_text_file", "wemi-point", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in " + c.label);
        EXPECT_EQ(permissions::granted(c.command, c.label), c.expected);
    }
}

TEST(Permissions, OpenerAllowList) {
    // Pins the length of the list, so adding or dropping a pattern has to be repeated here on
    // purpose.
    EXPECT_EQ(permissions::opener_patterns().size(), 19u);
    EXPECT_EQ(permissions::opener_patterns().back(), "mailto:*");
    EXPECT_TRUE(permissions::opener_allows("mailto:unit.coordinator@example.edu"));
    EXPECT_TRUE(permissions::opener_allows("https://console.anthropic.com/settings/keys"));
    // The scheme is part of the match, so the same address over plain http is refused.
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
    // The files have to exist for the links below to resolve to something real.
    for (const char* f : {"wemi.json", "machine.json", "calendar-hosts.json", "settings.json", "account.json", "ai.json"})
        std::ofstream(data / f) << "{}";
    std::ofstream(outside / "secret.txt") << "x";
    // The target comes first and the new link second: an ordinary name in the notes folder that
    // leads to a denied file.
    fs::create_symlink(data / "wemi.json", docs / "Tuvora" / "innocent.json");
    fs::create_symlink(outside, docs / "Tuvora" / "escape");
    fs::create_directories(root / "linked-parent");
    // A second name for the whole data folder, outside every scope root by its spelling.
    fs::create_symlink(data, root / "data-link");

    FsScope scope(data, config, docs);
    struct Case {
        const char* name;
        fs::path path;
        bool allowed;
    };
    // The answer follows the resolved path, not the spelling. "Tuvora/../../outside/secret.txt"
    // climbs from the notes folder to Documents, then to the root, and lands in `outside`, so it
    // is refused although it starts inside the scope. "data-link/settings.json" is allowed for the
    // same reason: it resolves into the data folder. Targets that do not exist yet, such as
    // "exports/2026/a.csv", must get an answer too, or nothing new could be created.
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
    // "exports/.." is the data folder under another spelling, so it has to be refused like the
    // folder itself. The last row is a name that does not exist yet, as the destination of a move
    // would be.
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
    // The first call reports a change; repeating the same folder returns false, so a caller can
    // tell a duplicate from a new entry.
    EXPECT_TRUE(scope.add(outside, true));
    EXPECT_FALSE(scope.add(outside, true));
    EXPECT_TRUE(scope.check((outside / "secret.txt").string()).ok());
    EXPECT_TRUE(scope.check(outside.string()).ok());
    // "outside-other" begins with the same letters as the picked folder but is its sibling, so the
    // comparison has to respect folder boundaries.
    EXPECT_FALSE(scope.check((root / "outside-other/x").string()).ok());
    // Picking a folder widens the scope without weakening the deny list.
    EXPECT_FALSE(scope.check((data / "wemi.json").string()).ok());
    fs::remove_all(root);
}

// Native state and the temporary names its writers use are out of reach, on a real tree: a page that
// could read a temporary file mid-write, or write the picked-folder list, would get round the deny list.
TEST(Permissions, NativeStateAndItsTemporaryNamesAreDeniedOnARealTree) {
    TempDir root;
    const fs::path data = root.path() / "data", config = root.path() / "config", docs = root.path() / "Documents";
    fs::create_directories(config);
    fs::create_directories(docs / "Tuvora");
    struct Case {
        const char* name;
        const char* file; // inside the data folder
        bool allowed;
    };
    // Temporary names come in two shapes: a dot, the name and a random suffix, as in
    // ".ai.json.Q9w8E7", or the name, a number and ".tmp", as in "ai.json.4711.tmp". The list's
    // own name already starts with a dot, hence the two dots in its first shape. The allowed rows
    // mark the limits of the rule: "ai.json-notes.md" shares only the beginning, and
    // "exports/ai.json" is not directly in the data folder.
    const Case cases[] = {
        {"the picked-folder list", ".persisted-scope.json", false},
        {"the picked-folder list mid-write", "..persisted-scope.json.Xy12Ab", false},
        {"the account session mid-write", ".account.json.a1B2c3", false},
        {"the AI choices", "ai.json", false},
        {"the AI choices mid-write", ".ai.json.Q9w8E7", false},
        {"the AI choices as a .tmp name", "ai.json.4711.tmp", false},
        {"the machine identity mid-write", ".machine.json.zzzzzz", false},
        {"the companion state mid-write", ".wemi.json.000000", false},
        {"the calendar hosts as a .tmp name", "calendar-hosts.json.1.tmp", false},
        {"a capture image mid-write", ".wemi-capture-3.png.abcdef", false},
        {"a store file", "settings.json", true},
        {"a store file mid-write", ".settings.json.Ab12Cd", true},
        {"a file that only starts like a state file", "ai.json-notes.md", true},
        {"a state name deeper down", "exports/ai.json", true},
    };
    // Everything is written before any check, so each answer is given for a file that exists. The
    // row "exports/ai.json" also provides the folder used in the last check.
    for (const auto& c : cases)
        root.write(fs::path("data") / c.file, "{}");
    FsScope scope(data, config, docs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scope.check((data / c.file).string()).ok(), c.allowed);
    }

    // Folder-level operations refuse a folder that holds native state, also from a picked folder
    // above it.
    scope.add(root.path(), true);
    EXPECT_FALSE(scope.check_move(data.string()).ok());
    EXPECT_FALSE(scope.check_move(root.path().string()).ok());
    // This folder does hold a file called ai.json, but at that depth the name is not native state,
    // so the folder may move.
    EXPECT_TRUE(scope.check_move((data / "exports").string()).ok());
}

// A caller working inside the notes folder names it, and a target whose real folder lies elsewhere is
// refused even where the file scope allows it: a linked sub-folder must not carry a note's write,
// move or removal into the data folder.
TEST(Permissions, AConfinedTargetStaysInsideItsFolder) {
    TempDir root;
    const fs::path data = root.path() / "data", config = root.path() / "config", docs = root.path() / "Documents";
    const fs::path notes = docs / "Tuvora";
    fs::create_directories(config);
    fs::create_directories(notes / "COMP1000");
    root.write("data/settings.json", "{}");
    // One link leads to a folder and the other to a single file, both in places the file scope
    // allows. That leaves confinement as the only thing that can refuse them.
    fs::create_symlink(data, notes / "linked");
    fs::create_symlink(data / "settings.json", notes / "linked-note.md");
    FsScope scope(data, config, docs);
    struct Case {
        const char* name;
        fs::path path;
        bool allowed;
    };
    // Being inside means strictly below: the notes folder itself is refused, so an operation meant
    // for a note cannot hit the whole folder. New targets several levels down are fine as long as
    // their existing part really lies in the notes folder.
    const Case cases[] = {
        {"a note in a unit", notes / "COMP1000/week-1.md", true},
        {"a note at the top", notes / "Inbox.md", true},
        {"a new folder two levels down", notes / "COMP1000/a/b", true},
        {"a file through a linked sub-folder into the data folder", notes / "linked/settings.json", false},
        {"a new file through the linked sub-folder", notes / "linked/new.md", false},
        {"a new folder through the linked sub-folder", notes / "linked/x/y", false},
        {"a linked note whose file is in the data folder", notes / "linked-note.md", false},
        {"the notes folder itself", notes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto real = scope.check(c.path.string());
        // Stops the test on failure, because the resolved path is dereferenced next.
        ASSERT_TRUE(real.ok()) << "the file scope alone allows it";
        // The arguments are the resolved path, the path as the caller wrote it, and the folder.
        // The first decides, while the second serves the message.
        auto confined = FsScope::confine(*real, c.path.string(), notes.string());
        EXPECT_EQ(confined.ok(), c.allowed);
        if (!c.allowed) {
            // The error names the path as asked, not where it led: a request for "linked/new.md"
            // is reported under the notes folder, without showing the data folder behind the link.
            EXPECT_EQ(confined.error(), "forbidden path: " + c.path.string() + " leaves " + notes.string());
        }
    }
    // The folder is compared by its real path too, so naming it through a link changes nothing.
    fs::create_symlink(notes, root.path() / "notes-link");
    auto real = scope.check((notes / "Inbox.md").string());
    // The written path is only "Inbox.md" here, which shows that the decision rests on the
    // resolved one.
    EXPECT_TRUE(FsScope::confine(*real, "Inbox.md", (root.path() / "notes-link").string()).ok());
    // The same note lies beside COMP1000, not in it, so the narrower folder refuses it.
    EXPECT_FALSE(FsScope::confine(*real, "Inbox.md", (notes / "COMP1000").string()).ok());
}

TEST(Permissions, ThePickedFolderListIsReadStrictly) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<std::string, bool>> entries;
        // Counts rejected entries; a text that is not a list at all counts as one.
        std::size_t skipped;
    };
    // Bad entries are dropped one by one and the good ones around them kept: of "/etc", null and
    // {"path":"/ok"}, two are skipped and one stays. A missing `recursive` reads as false, the
    // narrower grant, but a wrong type such as "yes" rejects the entry instead of being converted.
    // Relative paths are rejected because their meaning would depend on the working directory.
    const Case cases[] = {
        {"good entries", R"([{"path":"/home/s/Uni","recursive":true},{"path":"/home/s/a.pdf"}])",
         {{"/home/s/Uni", true}, {"/home/s/a.pdf", false}}, 0},
        {"a non-boolean recursive", R"([{"path":"/home/s/Uni","recursive":"yes"},{"path":"/ok","recursive":false}])",
         {{"/ok", false}}, 1},
        {"a path that is not a string", R"([{"path":42},{"path":["/x"]}])", {}, 2},
        {"a relative path", R"([{"path":"../.ssh","recursive":true}])", {}, 1},
        {"an entry that is not an object", R"(["/etc", null, {"path":"/ok"}])", {{"/ok", false}}, 2},
        {"not an array", R"({"path":"/"})", {}, 1},
        {"not JSON", "[{", {}, 1},
        {"empty list", "[]", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picked = FsScope::parse_picked(c.text);
        EXPECT_EQ(picked.entries, c.entries);
        EXPECT_EQ(picked.skipped, c.skipped);
    }
}

TEST(Permissions, CommandGrantsKeepKeysAccountAndUpdatesWithMain) {
    struct Case {
        const char* command;
        const char* label;
        bool expected;
    };
    // "main" does not simply hold every grant: "point_marks" belongs to the point card and is
    // refused there. Anything unlisted is refused, which the rows with an unknown command, an
    // unknown window and an empty label pin down.
    const Case cases[] = {
        {"secret_set", "main", true},
        {"secret_set", "wemi-popover", false},
        {"secret_exists", "wemi-orb", false},
        {"update_restart", "wemi-popover", false},
        {"move_to_applications", "wemi-point", false},
        {"account_sign_out", "wemi-popover", false},
        {"ai_key_set", "wemi-point", false},
        {"help_send", "wemi-orb", false},
        {"claude_stream", "wemi-popover", false},
        {"wemi_notch_status", "wemi-popover", true},
        {"wemi_notch_status", "wemi-orb", false},
        {"wemi_popover_close", "wemi-popover", true},
        {"wemi_orb_drag", "wemi-orb", true},
        {"point_marks", "wemi-point", true},
        {"point_marks", "main", false},
        {"point_status", "wemi-point", true},
        {"wemi_screen_request", "wemi-point", true},
        {"point_apply", "wemi-point", false},
        {"point_record", "wemi-point", false},
        // The point card reads the settings' defaults and the AI route, and changes neither.
        {"settings_defaults", "wemi-point", true},
        {"settings_defaults", "wemi-popover", false},
        {"ai_route", "wemi-point", true},
        {"ai_route", "wemi-orb", false},
        {"ai_provider_select", "wemi-point", false},
        {"ai_trial_request", "wemi-point", false},
        {"ai_model_select", "wemi-point", false},
        {"secret_set", "second", false},
        {"wemi_notch_status", "", false},
        {"no_such_command", "main", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " in " + c.label);
        EXPECT_EQ(permissions::command_granted(c.command, c.label), c.expected);
    }
    // The wording is compared exactly, including the quotes around the window label, so rephrasing
    // the message breaks this check.
    EXPECT_EQ(permissions::refusal("secret_set", "wemi-popover"), "secret_set not allowed on window \"wemi-popover\"");
}

TEST(Permissions, PagesSendOnlyTheirOwnEventsAndNeverNativeOnes) {
    struct Case {
        const char* event;
        const char* label;
        bool expected;
    };
    const Case cases[] = {
        {"wemi://chat", "main", true},
        {"wemi://chat", "wemi-popover", false},
        {"wemi://said", "main", true},
        {"wemi://said", "wemi-point", false},
        {"wemi://desk", "main", true},
        {"wemi://question", "wemi-point", true},
        {"wemi://question", "wemi-popover", true},
        {"wemi://question", "main", false},
        {"wemi://intent", "wemi-popover", true},
        {"wemi://intent", "main", false},
        {"wemi://ask-next-up", "wemi-orb", true},
        {"wemi://proposal-answer", "wemi-popover", true},
        {"wemi://appearance", "main", true},
        {"recording://quit", "main", false},
        {"recording://quit", "wemi-popover", false},
        {"ai-trial-usage", "main", false},
        {"wemi://home", "main", false},
        {"wemi://nudge", "wemi-orb", false},
        {"wemi://dropped", "main", false},
        {"point://hold-start", "wemi-point", false},
        {"wemi://chat", "second", false},
        {"something-else", "main", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " from " + c.label);
        EXPECT_EQ(permissions::event_allowed(c.event, c.label), c.expected);
    }
}
