/*
 * Turns a preview record into compact JSON text and back, and turns away records that are too
 * large. Writing is done by hand, appending piece by piece to one string, while reading goes
 * through the JSON library and then checks the parsed object key by key. Both directions share one
 * table of kind names, whose order ties a name to its enum value. Failures come back as Result
 * values with a sentence, and the first one ends the whole read or write, so the caller gets no
 * half-filled record or text.
 */
#include "quicklook/record.h"

#include "quicklook/text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <set>

namespace quicklook {

namespace {

// Indexed by the numeric value of PreviewKind, and read_preview casts a found index back to the
// enum. A new or moved enumerator needs the same change in both tables, or names and kinds drift
// apart.
constexpr std::array<std::string_view, 4> kind_names = {"slides", "document", "sheet", "pdf"};
constexpr std::array<std::string_view, 4> kind_debug_names = {"Slides", "Document", "Sheet", "Pdf"};

// Writes a JSON string the way the cached files have always been written: only the quote, the
// backslash and control characters are escaped, \b \f \n \r \t by name and the others as \u00XX in
// lower-case hex; everything else, DEL and non-ASCII included, stands as it is.
util::Result<void> write_string(std::string& out, std::string_view text, std::string_view what) {
    // Checked before anything is appended, since the loop below copies bytes of 0x80 and above
    // through unexamined.
    if (!is_valid_utf8(text))
        return util::err(fmt::format("{} is not valid UTF-8", what));
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back('"');
    // Start of the stretch not yet copied. Plain bytes merely advance i; an escape first copies
    // the stretch before it. For a"b the quote at index 1 copies a, adds the escaped quote and
    // moves run to 2, and the append after the loop copies b.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            // Byte 0x1f gives digits[1] and digits[15], so 1f. Two digits are enough because what
            // arrives here lies below 0x20.
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0f]);
        }
    }
    out.append(text.substr(run));
    out.push_back('"');
    return {};
}

util::Result<void> write_list(std::string& out, const std::vector<std::string>& list, std::string_view what) {
    out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        TRY_VOID(write_string(out, list[i], what));
    }
    out.push_back(']');
    return {};
}

void write_number(std::string& out, std::optional<std::uint32_t> value) {
    if (value)
        fmt::format_to(std::back_inserter(out), "{}", *value);
    else
        out.append("null");
}

using Json = nlohmann::json;

// The key must be there, as at() throws otherwise; read_preview has checked that before it calls.
// One item of the wrong type refuses the whole list.
util::Result<std::vector<std::string>> read_list(const Json& object, const char* key) {
    const Json& value = object.at(key);
    if (!value.is_array())
        return util::err(fmt::format("{} is not a list", key));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const Json& item : value) {
        if (!item.is_string())
            return util::err(fmt::format("{} holds something other than text", key));
        out.push_back(item.get<std::string>());
    }
    return out;
}

util::Result<std::uint32_t> read_u32(const Json& value, const char* key) {
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    // The parser stores a whole number without a minus sign as unsigned and one with it as signed,
    // so both forms are looked at. 4294967295 passes, 4294967296 and -1 fall through to the error,
    // and 1.0 is a floating-point value that matches neither branch.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n <= max)
            return static_cast<std::uint32_t>(n);
    } else if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) <= max)
            return static_cast<std::uint32_t>(n);
    }
    return util::err(fmt::format("{} is not a whole number from 0 to {}", key, max));
}

util::Result<std::optional<std::uint32_t>> read_optional_u32(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<std::uint32_t>{};
    return std::optional<std::uint32_t>{TRY(read_u32(*it, key))};
}

} // namespace

std::string_view kind_json(PreviewKind kind) {
    return kind_names[static_cast<std::size_t>(kind)];
}
std::string_view kind_debug(PreviewKind kind) {
    return kind_debug_names[static_cast<std::size_t>(kind)];
}

util::Result<std::string> write_preview(const Preview& p) {
    // An estimate of the final length that spares reallocations: 128 for keys and numbers, and for
    // each list string its bytes plus two quotes and a comma. Escapes can exceed it, and then the
    // string simply grows.
    std::uint64_t room = 128;
    for (const auto* list : {&p.pages, &p.pictures, &p.labels})
        for (const auto& s : *list)
            room += s.size() + 3;
    if (p.pdf)
        room += p.pdf->size();

    std::string out;
    out.reserve(room);
    out.append("{\"kind\":\"");
    out.append(kind_json(p.kind));
    out.append("\",\"pages\":");
    TRY_VOID(write_list(out, p.pages, "a page"));
    out.append(",\"pictures\":");
    TRY_VOID(write_list(out, p.pictures, "a picture"));
    out.append(",\"width\":");
    write_number(out, p.width);
    out.append(",\"height\":");
    write_number(out, p.height);
    out.append(",\"labels\":");
    TRY_VOID(write_list(out, p.labels, "a label"));
    out.append(",\"pdf\":");
    if (p.pdf)
        TRY_VOID(write_string(out, *p.pdf, "the pdf"));
    else
        out.append("null");
    out.append(",\"omitted\":");
    fmt::format_to(std::back_inserter(out), "{}", p.omitted);
    out.push_back('}');
    return out;
}

util::Result<Preview> read_preview(std::string_view text) {
    // The JSON library skips a byte order mark; the writer never puts one there, so it is refused.
    if (text.starts_with("\xEF\xBB\xBF"))
        return util::err("the text begins with a byte order mark");

    // Duplicate keys are caught while parsing, since the parsed object keeps only the last of them.
    std::set<std::string, std::less<>> seen;
    std::string duplicate;
    // Keys of the outer object arrive at depth 1, so repeats inside nested values are not looked
    // at. An unknown key given twice is refused as well. Returning true keeps the value in the
    // parsed result.
    const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && duplicate.empty()) {
            auto key = parsed.get<std::string>();
            if (!seen.insert(key).second)
                duplicate = std::move(key);
        }
        return true;
    };
    const Json j = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error shows up as a discarded value, so this has to be asked
    // before j is used.
    if (j.is_discarded())
        return util::err("the text is not one JSON value");
    if (!duplicate.empty())
        return util::err(fmt::format("the key {} occurs twice", duplicate));
    if (!j.is_object())
        return util::err("the text is not a JSON object");
    // The at() calls further down rely on these keys being present.
    for (const char* key : {"kind", "pages", "pictures", "labels", "omitted"})
        if (!j.contains(key))
            return util::err(fmt::format("{} is missing", key));

    Preview p;
    const Json& kind = j.at("kind");
    bool known = false;
    if (kind.is_string()) {
        const auto& name = kind.get_ref<const std::string&>();
        for (std::size_t i = 0; i < kind_names.size(); ++i) {
            if (name == kind_names[i]) {
                p.kind = static_cast<PreviewKind>(i);
                known = true;
            }
        }
    }
    if (!known)
        return util::err("kind is not one of slides, document, sheet and pdf");

    p.pages = TRY(read_list(j, "pages"));
    p.pictures = TRY(read_list(j, "pictures"));
    p.labels = TRY(read_list(j, "labels"));
    p.width = TRY(read_optional_u32(j, "width"));
    p.height = TRY(read_optional_u32(j, "height"));
    p.omitted = TRY(read_u32(j.at("omitted"), "omitted"));
    if (const auto it = j.find("pdf"); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return util::err("pdf is not text");
        p.pdf = it->get<std::string>();
    }
    return p;
}

util::Result<Preview> finish(Preview preview) {
    std::uint64_t total = 0;
    for (const auto* list : {&preview.pages, &preview.pictures})
        for (const auto& s : *list)
            total += s.size();
    if (preview.pdf)
        total += preview.pdf->size();
    // Exactly 67'108'864 bytes pass and one more is refused. Labels are not counted, and the sizes
    // are those before JSON escaping.
    if (total > max_answer_bytes)
        return util::err("That preview is too large to show");
    return preview;
}

} // namespace quicklook
