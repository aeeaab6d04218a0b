/*
 * Turns the argument list into one Options value in a single pass from left to right, or stops at
 * the first fault with a message. Options that take values pull them through a local helper, which
 * also moves the loop index past them. A repeated option overwrites its earlier value. The time
 * and the scale wait in local variables until the pass is over, because they belong to the render
 * request and may be given before it.
 */
#include "options.h"

#include <fmt/format.h>

#include <charconv>

namespace widgets {

const char* const kUsage =
    "usage: tuvora-widgets [--preview] [--appearance auto|light|dark]\n"
    "                      [--next-up small|medium|none] [--due-soon medium|large|none] [--feed FILE]\n"
    "       tuvora-widgets --render NextUp|DueSoon SIZE light|dark OUT.png\n"
    "                      [--preview] [--feed FILE] [--now TIME] [--scale N]\n"
    "\n"
    "Shows the \"Next up\" and \"Due soon\" widgets on the desktop from Tuvora's widget feed.\n"
    "  --preview     show a sample when Tuvora has not written the feed yet\n"
    "  --render      draw one widget into a PNG file and exit (no display needed)\n"
    "  --now         the present moment for --render, e.g. 2026-03-09T09:20:00+11:00\n";

namespace {

using util::err;
using util::Result;

// The two layers of the result mean different things: a failure is a bad size for this widget,
// while a success holding an empty optional is the word "none". The caller stores that empty
// optional over the default size, which hides the widget.
Result<std::optional<Size>> shown_size(Kind kind, std::string_view name) {
    if (name == "none")
        return std::optional<Size>();
    auto size = size_from_name(name);
    if (!size || !offers(kind, *size))
        return err(fmt::format("{} has no size {}", widget_info(kind).name, name));
    return std::optional<Size>(*size);
}

} // namespace

Result<Options> parse_options(std::span<const std::string_view> args) {
    Options options;
    std::optional<Instant> now;
    std::optional<double> scale;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Takes the next count arguments and leaves the index on the last of them, so that the
        // loop's own increment lands on the following option. With two arguments and the index at
        // 0, asking for one value passes the check (1 < 2); asking for two fails. Values are taken
        // as they stand, even when they begin with dashes.
        auto value = [&](std::size_t count) -> Result<std::span<const std::string_view>> {
            if (i + count >= args.size())
                return err(fmt::format("{} needs {} value{}", arg, count, count == 1 ? "" : "s"));
            auto values = args.subspan(i + 1, count);
            i += count;
            return values;
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so a bad argument later in the line still gives an error
            // instead of the help text.
            options.help = true;
        } else if (arg == "--preview") {
            options.mode = Mode::Preview;
        } else if (arg == "--feed") {
            options.feed = std::filesystem::path(TRY(value(1))[0]);
        } else if (arg == "--appearance") {
            std::string_view name = TRY(value(1))[0];
            if (name == "auto")
                options.appearance = Appearance::Auto;
            else if (name == "light")
                options.appearance = Appearance::Light;
            else if (name == "dark")
                options.appearance = Appearance::Dark;
            else
                return err(fmt::format("unknown appearance {}", name));
        } else if (arg == "--next-up") {
            options.next_up = TRY(shown_size(Kind::NextUp, TRY(value(1))[0]));
        } else if (arg == "--due-soon") {
            options.due_soon = TRY(shown_size(Kind::DueSoon, TRY(value(1))[0]));
        } else if (arg == "--now") {
            std::string_view text = TRY(value(1))[0];
            now = parse_instant(text);
            if (!now)
                return err(fmt::format("not a time: {}", text));
        } else if (arg == "--scale") {
            std::string_view text = TRY(value(1))[0];
            double parsed = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
            // The end check refuses trailing text such as "2x". The range test is written as a
            // negated "inside" so that NaN, for which both comparisons are false, is refused too.
            if (ec != std::errc() || end != text.data() + text.size() || !(parsed >= 0.25 && parsed <= 8))
                return err(fmt::format("scale must be a number from 0.25 to 8: {}", text));
            scale = parsed;
        } else if (arg == "--render") {
            auto values = TRY(value(4));
            auto kind = kind_from_name(values[0]);
            if (!kind)
                return err(fmt::format("unknown widget {}", values[0]));
            auto size = size_from_name(values[1]);
            if (!size || !offers(*kind, *size))
                return err(fmt::format("{} has no size {}", widget_info(*kind).name, values[1]));
            Scheme scheme;
            if (values[2] == "light")
                scheme = Scheme::Light;
            else if (values[2] == "dark")
                scheme = Scheme::Dark;
            else
                return err(fmt::format("unknown appearance {}", values[2]));
            // The scale of 1 and the empty time are placeholders, filled in after the loop.
            options.render =
                RenderRequest{*kind, *size, scheme, std::filesystem::path(values[3]), 1, std::nullopt};
        } else {
            return err(fmt::format("unknown argument {}", arg));
        }
    }
    // Checked after the loop so that the order of the options does not matter.
    if ((now || scale) && !options.render)
        return err("--now and --scale go with --render");
    if (options.render) {
        options.render->now = now;
        options.render->scale = scale.value_or(1);
    }
    return options;
}

} // namespace widgets
