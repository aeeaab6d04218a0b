#include "haptics.h"

#include <fmt/format.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace haptics {
namespace {

// Printable means any assigned character outside the control, format, private-use, surrogate and
// separator categories; the ASCII space is the one separator that prints as itself.
bool printable(UChar32 c) {
    if (c == ' ')
        return true;
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return false;
    default: return true;
    }
}

} // namespace

std::string debug_quoted(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out = "\"";
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case 0: out += "\\0"; continue;
        default: break;
        }
        if (c < 0) {
            // Arguments arrive as JSON strings and are valid UTF-8; a stray byte is shown by value.
            for (std::int32_t j = start; j < i; ++j)
                out += fmt::format("\\x{:02x}", s[j]);
        } else if (printable(c)) {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        }
    }
    out += '"';
    return out;
}

util::Result<Pattern> Pattern::parse(std::string_view text) {
    if (text == "alignment")
        return Pattern(Kind::Alignment);
    if (text == "level")
        return Pattern(Kind::Level);
    if (text == "generic")
        return Pattern(Kind::Generic);
    return util::err(fmt::format("Unknown haptic pattern {}. Use alignment, level or generic.", debug_quoted(text)));
}

std::string_view Pattern::name() const {
    switch (m_kind) {
    case Kind::Alignment: return "alignment";
    case Kind::Level: return "level";
    case Kind::Generic: return "generic";
    }
    return "generic";
}

void register_commands(cmd::Table& table) {
    table.add("haptic", cmd::Mode::Sync, [](const cmd::Args& a) -> cmd::Outcome {
        auto text = TRY(a.req<std::string>("pattern"));
        if (auto pattern = Pattern::parse(text); !pattern.ok())
            return cmd::fail(pattern.error());
        // No haptic device to drive here: the pattern is valid and the cue is silently nothing.
        return cmd::ok();
    });
}

} // namespace haptics
