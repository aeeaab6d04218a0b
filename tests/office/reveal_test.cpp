// Reveal and open: the action, confinement with the kind check, the arguments and the runner.
#include "reveal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Reveal, ActionsAreExact) {
    EXPECT_EQ(reveal::parse_action("open"), reveal::Action::Open);
    EXPECT_EQ(reveal::parse_action("reveal"), reveal::Action::Reveal);
    // Matching is exact, so a capital letter is enough to refuse a word. The empty string is
    // refused as well and does not fall back to a default.
    for (const auto* bad : {"Open", "REVEAL", "", "show"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(reveal::parse_action(bad));
        // A notes folder is given but the error is about the action, so the action is judged
        // before the file is looked for.
        const auto r = reveal::reveal_or_open("a.md", bad, "/tmp");
        EXPECT_EQ(r.error(), "Tuvora can show a file in Files or open it, and nothing else");
    }
    // The action is valid here; without a notes folder there is nothing the file could be inside.
    EXPECT_EQ(reveal::reveal_or_open("a.md", "open", std::nullopt).error(), "That file is not inside your notes folder");
}

TEST(Reveal, ConfinesAndChecksTheKindOnlyForOpen) {
    TempDir dir;
    const fs::path notes = dir.path() / "notes";
    for (const auto* f : {"Unit/notes.md", "slides.KEY", "script.sh", "noext", "-dash.pdf"})
        dir.write(fs::path("notes") / f, "x");
    fs::create_symlink(notes / "Unit/notes.md", notes / "link.md");
    const std::vector<fs::path> roots{notes};
    const std::string outside = "That file is not inside your notes folder";
    const std::string kind = "Tuvora only opens documents, sheets, decks, pictures and text from here";
    struct Case {
        std::string rel;
        bool open;
        std::string error; // empty: accepted
    };
    // script.sh and noext appear twice because the flag decides: opening them is refused for their
    // kind, showing them is allowed. Links and missing files are refused even when the file would
    // only be shown, so confinement doesn't depend on the action.
    const Case cases[] = {
        {"Unit/notes.md", true, ""},   {"Unit//notes.md", false, ""}, {"./notes.md", false, outside},
        {"../x.md", true, outside},    {"slides.KEY", true, ""},      {"script.sh", true, kind},
        {"script.sh", false, ""},      {"noext", true, kind},         {"noext", false, ""},
        {"link.md", false, outside},   {"-dash.pdf", true, ""},       {"missing.md", false, outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel + (c.open ? " open" : " reveal"));
        const auto r = reveal::confine_rel(c.rel, c.open, roots);
        // An accepted path becomes an empty string, which is what the table holds for success.
        EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error);
    }
}

TEST(Reveal, OpenArgumentsEndOptionsBeforeThePath) {
    // The "--" ends the options, so whatever follows is read as a path even if it begins with a
    // dash.
    EXPECT_EQ(reveal::open_args("/n/-dash.pdf"), (std::vector<std::string>{"open", "--", "/n/-dash.pdf"}));
}

TEST(Reveal, RunCheckedReadsTheEndOfTheProgram) {
    struct Case {
        std::string name;
        std::string program;
        std::vector<std::string> args;
        std::chrono::milliseconds deadline;
        std::string error; // empty: success; ends with "(": a prefix
    };
    // The sleeper would run for 30 seconds against a deadline of 300 ms, so its error can come
    // only from the deadline. The other cases get 10 seconds, enough that they end by themselves.
    const Case cases[] = {
        {"an at-once exit", "true", {}, 10s, ""},
        {"a failure", "false", {}, 10s, "This computer has no app that opens that file"},
        {"a sleeper past the deadline", "sleep", {"30"}, 300ms, "Files did not answer, so nothing was opened"},
        {"a missing program", "/nonexistent/gio", {}, 10s, "This computer has no app that opens that file ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = reveal::run_checked(c.program, c.args, c.deadline);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << r.error();
        } else if (c.error.ends_with("(")) {
            // A program that can't start adds a detail in parentheses after the usual sentence.
            // Only the part up to the parenthesis is compared, so the test doesn't depend on the
            // detail's wording.
            ASSERT_FALSE(r.ok());
            EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
        } else {
            EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error);
        }
    }
}
