/*
 * Runs parse_options on lists of arguments and compares the outcome as text. A success is
 * flattened to a one-line summary and a failure gives its error message, so both kinds fit one
 * table with a single expected string. The rows cover the defaults, the choice of widget sizes,
 * the render command with its extra values, and the messages for bad input.
 */
#include "options.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

using namespace widgets;

TEST(WidgetOptions, ParsesTheCommandLine) {
    struct Case {
        const char* name;
        // Holds the arguments without the program name. The views point at string literals, which
        // outlive the table.
        std::vector<std::string_view> args;
        bool ok;
        std::string expected; // a summary of the options, or the error
    };
    // Mode and both sizes are printed in every case; feed, appearance and render appear only when
    // they differ from the default. The bare "defaults" row therefore also proves that those three
    // were left alone.
    auto summary = [](const Options& o) {
        std::string s = o.mode == Mode::Preview ? "preview" : "desktop";
        s += std::string(" next-up:") + (o.next_up ? size_name(*o.next_up) : "none");
        s += std::string(" due-soon:") + (o.due_soon ? size_name(*o.due_soon) : "none");
        if (o.feed)
            s += " feed:" + o.feed->string();
        if (o.appearance != Appearance::Auto)
            s += o.appearance == Appearance::Dark ? " dark" : " light";
        // The moment is shown just as given or not ("now" or "clock"), so these rows don't check
        // its value. A scale left out is printed as 1.
        if (o.render)
            s += fmt::format(" render:{}/{}/{}/{}/{}/{}", widget_info(o.render->kind).id,
                             size_name(o.render->size), o.render->scheme == Scheme::Dark ? "dark" : "light",
                             o.render->out.string(), o.render->scale, o.render->now ? "now" : "clock");
        return s;
    };
    // A widget can be named by its id or in the option's style: "next-up" and "NextUp" give the
    // same kind. Rendering leaves the mode at desktop. Sizes are checked per widget, both for
    // --render and for the desktop options: large is refused for Next up and small for Due soon.
    // --now and --scale are an error without --render, not silently ignored.
    const Case cases[] = {
        {"defaults", {}, true, "desktop next-up:small due-soon:medium"},
        {"preview", {"--preview"}, true, "preview next-up:small due-soon:medium"},
        {"sizes and feed",
         {"--next-up", "medium", "--due-soon", "none", "--feed", "/tmp/f.json", "--appearance", "dark"},
         true,
         "desktop next-up:medium due-soon:none feed:/tmp/f.json dark"},
        {"render",
         {"--render", "DueSoon", "large", "dark", "out.png"},
         true,
         "desktop next-up:small due-soon:medium render:DueSoon/large/dark/out.png/1/clock"},
        {"render with a moment and a scale",
         {"--render", "next-up", "small", "light", "a.png", "--now", "2026-03-09T09:20:00Z", "--scale", "2"},
         true,
         "desktop next-up:small due-soon:medium render:NextUp/small/light/a.png/2/now"},
        {"a size the widget does not offer",
         {"--render", "NextUp", "large", "light", "a.png"},
         false,
         "Next up has no size large"},
        {"a size the widget does not offer on the desktop",
         {"--due-soon", "small"},
         false,
         "Due soon has no size small"},
        {"an unknown widget",
         {"--render", "Later", "small", "light", "a.png"},
         false,
         "unknown widget Later"},
        {"a bad appearance",
         {"--render", "NextUp", "small", "dim", "a.png"},
         false,
         "unknown appearance dim"},
        {"too few values", {"--render", "NextUp", "small"}, false, "--render needs 4 values"},
        {"a bad moment",
         {"--render", "NextUp", "small", "light", "a.png", "--now", "tomorrow"},
         false,
         "not a time: tomorrow"},
        {"a bad scale",
         {"--render", "NextUp", "small", "light", "a.png", "--scale", "0"},
         false,
         "scale must be a number from 0.25 to 8: 0"},
        {"a moment without render",
         {"--now", "2026-03-09T09:20:00Z"},
         false,
         "--now and --scale go with --render"},
        {"an unknown argument", {"--verbose"}, false, "unknown argument --verbose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_options(c.args);
        // Fatal, since the next line picks value or error by the same flag, and a text of the
        // wrong kind would only confuse the report.
        ASSERT_EQ(parsed.ok(), c.ok);
        EXPECT_EQ(parsed.ok() ? summary(*parsed) : parsed.error(), c.expected);
    }
}
