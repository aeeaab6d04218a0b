// Normalisation: Markdown-flavoured prose rewritten as plain words for the phonemiser.
#include "voice/text/parts.h"

#include <fmt/format.h>

namespace voice::text {
namespace {

// Pictographs, emoji, dingbats and the joiners that glue emoji sequences have nothing to say.
bool is_unspoken(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || c == 0x200D || c == 0xFE0F;
}

std::string drop_unspoken(std::string s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const util::CodePoint c = util::code_point_at(s, i);
        if (is_unspoken(c.value))
            break;
        i += c.length;
    }
    if (i == s.size())
        return s;
    std::string out(s, 0, i);
    while (i < s.size()) {
        const util::CodePoint c = util::code_point_at(s, i);
        if (!is_unspoken(c.value))
            out.append(s, i, c.length);
        i += c.length;
    }
    return out;
}

std::string collapse_space(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < s.size();) {
        const util::CodePoint c = util::code_point_at(s, i);
        if (util::is_unicode_space(c.value)) {
            pending_space = !out.empty();
        } else {
            if (pending_space)
                out += ' ';
            pending_space = false;
            out.append(s.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

} // namespace

std::string normalise(std::string_view text) {
    std::string s = util::utf8_lossy(text);

    // Code is not read aloud. The match is lazy so that each pair of fences takes only its own block.
    static PatternCell fence_cell;
    s = replace_template(std::move(s), re(fence_cell, R"((?s)```.*?```)"), " ");

    static PatternCell link_cell;
    s = replace_template(std::move(s), re(link_cell, R"(\[([^\]]*)\]\([^)]*\))"), "$1");

    static PatternCell url_cell;
    s = replace_template(std::move(s), re(url_cell, R"(https?://\S+)"), "the link");

    static PatternCell citation_cell;
    s = replace_template(std::move(s), re(citation_cell, R"(\[\d+(?:,\s*\d+)*\])"), "");

    static PatternCell heading_cell;
    s = replace_template(std::move(s), re(heading_cell, R"((?m)^\s{0,3}#{1,6}\s*)"), "");

    static PatternCell list_cell;
    s = replace_template(std::move(s), re(list_cell, R"((?m)^\s*(?:[-*+•]|\d+[.)])\s+)"), "");

    // Two lower-case words joined by one underscore (an identifier) are read as two words; longer chains
    // lose their underscores with the emphasis marks below.
    static PatternCell snake_cell;
    s = replace_template(std::move(s), re(snake_cell, R"(\b([a-z]+)_([a-z]+)\b)"), "$1 $2");

    static PatternCell emphasis_cell;
    s = replace_template(std::move(s), re(emphasis_cell, R"([*_`~]+)"), "");

    static PatternCell todo_cell;
    s = replace_template(std::move(s), re(todo_cell, R"((?i)\bto-?do\b)"), "to do");

    static PatternCell course_cell;
    s = replace_all(
        std::move(s), re(course_cell, R"(\b([A-Z]{2,8})(\d{3,5})\b)"), [](const Match& m, std::string& out) {
            out += fmt::format("{} {}", m.text(1), course_number(parse_u64(m.text(2)).value_or(0)));
        });

    s = shorthand_of_valid(std::move(s));

    // The suffix is not checked against the number: "2th" is still read "second".
    static PatternCell ordinal_cell;
    s = replace_all(
        std::move(s), re(ordinal_cell, R"(\b(\d{1,6})(st|nd|rd|th)\b)"),
        [](const Match& m, std::string& out) { out += ordinal(parse_u64(m.text(1)).value_or(0)); });

    static PatternCell week_cell;
    s = replace_template(std::move(s), re(week_cell, R"(\b[Ww]k\s?(\d{1,2})\b)"), "week $1");

    s = replace_literal(std::move(s), "e.g.", "for example");
    s = replace_literal(std::move(s), "i.e.", "that is");
    s = replace_literal(std::move(s), "etc.", "et cetera");
    s = replace_literal(std::move(s), " vs. ", " versus ");
    s = replace_literal(std::move(s), " vs ", " versus ");
    s = replace_literal(std::move(s), "\u2192", " to ");
    s = replace_literal(std::move(s), "\u2248", " about ");
    s = replace_literal(std::move(s), "\u00b1", " plus or minus ");
    s = replace_literal(std::move(s), " \u2014 ", ", ");
    s = replace_literal(std::move(s), "\u2014", ", ");
    s = replace_literal(std::move(s), " \u2013 ", ", ");

    s = drop_unspoken(std::move(s));
    return collapse_space(s);
}

} // namespace voice::text
