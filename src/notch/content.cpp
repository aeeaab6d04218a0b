/*
 * Turns a JSON snapshot into typed records, writes records back to JSON, and cuts their texts,
 * codes and lists down to what the card can show. Reading is table-driven: a table pairs each key
 * with a reader, one generic routine walks it over an object or an array, and the first failure
 * ends the read with an error naming the path to the bad value. Reading leaves values as they
 * came, so cleaning is a separate, later call. The cleaning rests on the text helpers at the end,
 * which walk UTF-8 one scalar at a time.
 */
#include "notch/content.h"

#include "util/text.h"

#include <fmt/format.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <span>

namespace notch {
namespace {

using Json = cmd::Json;

// ---- Unicode scanning ---------------------------------------------------------------------------

struct Scalar {
    UChar32 value;      // U+FFFD for a byte that does not start a valid sequence
    std::size_t length; // bytes consumed
    bool valid;
};

// Decodes the scalar at `pos`, which must lie inside the text. U8_NEXT moves past at least one
// byte even on a malformed sequence, so loops that add `length` to their position come to an end.
Scalar scalar_at(std::string_view text, std::size_t pos) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto i = static_cast<std::int32_t>(pos);
    UChar32 c;
    U8_NEXT(s, i, length, c);
    const auto used = static_cast<std::size_t>(i) - pos;
    // ICU reports a malformed sequence as a negative value; it is turned into U+FFFD here, so
    // callers can classify it like an ordinary character.
    if (c < 0)
        return {0xFFFD, used, false};
    return {c, used, true};
}

bool is_space(UChar32 c) {
    return u_isUWhiteSpace(c) != 0;
}

// C0 controls, DEL and the C1 range. Tab and line feed count here as well as under white space.
bool is_control(UChar32 c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Copies the original bytes of a valid scalar and writes U+FFFD in UTF-8 for a malformed one, so
// the output is well formed whatever came in. One bad byte becomes three, so the output can
// outgrow the input.
void append_scalar(std::string& out, std::string_view text, std::size_t pos, const Scalar& s) {
    if (s.valid)
        out.append(text.substr(pos, s.length));
    else
        out.append("\xEF\xBF\xBD");
}

using util::trim;
using util::trim_end;
using util::trim_start;

// ---- Strict reading -----------------------------------------------------------------------------

// Where a value sits in the snapshot, kept as a chain on the stack and spelled out only on failure.
struct Where {
    // Points into the caller's stack frame, so a link must not outlive the read that made it.
    const Where* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;
    bool is_index = false;
};

// Builds the path from the root down by recursing to the parent first. The root has an empty key
// and adds nothing: root, key `blocks`, index 2, key `start` gives `blocks[2].start`.
std::string spell(const Where* w) {
    if (!w)
        return {};
    std::string head = spell(w->parent);
    if (w->is_index)
        return fmt::format("{}[{}]", head, w->index);
    if (w->key.empty())
        return head;
    return head.empty() ? std::string(w->key) : fmt::format("{}.{}", head, w->key);
}

// A fault in the top-level value has an empty path, so its cause stands alone without a leading
// colon.
util::Error fault(const Where& at, std::string_view cause) {
    std::string path = spell(&at);
    if (path.empty())
        return util::err(std::string(cause));
    return util::err(fmt::format("{}: {}", path, cause));
}

util::Error mismatch(const Where& at, const Json& j, std::string_view expected) {
    return fault(at, fmt::format("invalid type: {}, expected {}", cmd::describe(j), expected));
}

// The JSON library answers true to is_number_integer for unsigned values too, hence the double
// test. Unsigned values are compared before the cast, since one above the i64 maximum would turn
// negative. A float such as 5.0 is refused as a type mismatch.
util::Result<std::int64_t> read_i64(const Json& j, const Where& at) {
    if (j.is_number_integer() && !j.is_number_unsigned())
        return j.get<std::int64_t>();
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fault(at, fmt::format("invalid value: integer `{}`, expected i64", v));
        return static_cast<std::int64_t>(v);
    }
    return mismatch(at, j, "i64");
}

util::Result<std::int32_t> read_i32(const Json& j, const Where& at) {
    if (!j.is_number_integer())
        return mismatch(at, j, "i32");
    // Unsigned values are tested as u64, because reading a huge one as i64 first could wrap it
    // into the accepted range. 2147483647 passes and 2147483648 is refused.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return fault(at, fmt::format("invalid value: integer `{}`, expected i32", v));
        return static_cast<std::int32_t>(v);
    }
    const auto v = j.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return fault(at, fmt::format("invalid value: integer `{}`, expected i32", v));
    return static_cast<std::int32_t>(v);
}

util::Result<std::string> read_string(const Json& j, const Where& at) {
    if (!j.is_string())
        return mismatch(at, j, "a string");
    return j.get<std::string>();
}

util::Result<bool> read_bool(const Json& j, const Where& at) {
    if (!j.is_boolean())
        return mismatch(at, j, "a boolean");
    return j.get<bool>();
}

// Null reads as absent, the same result as a missing key. Any other type than a string is still an
// error.
util::Result<std::optional<std::string>> read_opt_string(const Json& j, const Where& at) {
    if (j.is_null())
        return std::optional<std::string>{};
    return std::optional<std::string>(TRY(read_string(j, at)));
}

util::Result<std::optional<std::int64_t>> read_opt_i64(const Json& j, const Where& at) {
    if (j.is_null())
        return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(TRY(read_i64(j, at)));
}

// Ties a key to the function that stores its value in a T. A plain function pointer is enough
// because the lambdas in the tables capture nothing.
template <typename T> struct Field {
    std::string_view key;
    util::Result<void> (*read)(const Json&, const Where&, T&);
};

// One record from its object or array form.
template <typename T>
util::Result<T> read_record(const Json& j, const Where& at, std::string_view what,
                            std::span<const Field<T>> fields) {
    // Value initialisation supplies the defaults for whatever the input leaves out.
    T out{};
    if (j.is_object()) {
        // The loop runs over the table, not over the input, so unknown keys are not looked at. A
        // key that is present with null still goes to its reader, which refuses it unless the
        // field is optional.
        for (const auto& f : fields) {
            auto it = j.find(f.key);
            if (it == j.end())
                continue;
            const Where inner{&at, f.key};
            TRY_VOID(f.read(*it, inner, out));
        }
        return out;
    }
    if (j.is_array()) {
        // Checked before the loop, which indexes the table with the array's own positions.
        if (j.size() > fields.size())
            return fault(at, fmt::format("invalid length {}, expected {} with at most {} elements", j.size(),
                                         what, fields.size()));
        for (std::size_t i = 0; i < j.size(); ++i) {
            // The array form has no keys, so the path borrows them from the table: a bad fifth
            // value of a slot is reported under `start`.
            const Where inner{&at, fields[i].key};
            TRY_VOID(fields[i].read(j[i], inner, out));
        }
        return out;
    }
    return mismatch(at, j, what);
}

// Declared ahead of the list reader that calls it; the specialisations follow once their tables
// exist.
template <typename T> util::Result<T> read_item(const Json& j, const Where& at);

// One bad element refuses the whole list, and its index goes into the path. Null is refused too,
// so an empty list has to be written as [].
template <typename T> util::Result<std::vector<T>> read_list(const Json& j, const Where& at) {
    if (!j.is_array())
        return mismatch(at, j, "a sequence");
    std::vector<T> out;
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Where inner{&at, {}, i, true};
        out.push_back(TRY(read_item<T>(j[i], inner)));
    }
    return out;
}

// Field readers: one line each, so that the tables below read like the record's declaration.
#define NOTCH_FIELD(Type, key, member, reader)                                                               \
    Field<Type> {                                                                                            \
        key, [](const Json& j, const Where& at, Type& out) -> util::Result<void> {                           \
            out.member = TRY(reader(j, at));                                                                 \
            return {};                                                                                       \
        }                                                                                                    \
    }

// clang-format off
const std::array<Field<Slot>, 12> k_slot_fields = {
    NOTCH_FIELD(Slot, "title", title, read_string),
    NOTCH_FIELD(Slot, "unit", unit, read_opt_string),
    NOTCH_FIELD(Slot, "label", label, read_opt_string),
    NOTCH_FIELD(Slot, "place", place, read_opt_string),
    NOTCH_FIELD(Slot, "start", start, read_i64),
    NOTCH_FIELD(Slot, "end", end, read_i64),
    NOTCH_FIELD(Slot, "hue", hue, read_opt_string),
    NOTCH_FIELD(Slot, "id", id, read_opt_string),
    NOTCH_FIELD(Slot, "goal", goal, read_opt_string),
    NOTCH_FIELD(Slot, "started", started, read_opt_i64),
    NOTCH_FIELD(Slot, "paused", paused, read_opt_i64),
    NOTCH_FIELD(Slot, "answered", answered, read_bool),
};

// The order of entries is the order of the array form, so a new field belongs at the end, or older
// arrays would be read into the wrong members. The size must equal the number of entries: a spare
// element would hold a null reader, which a long enough array would call.
const std::array<Field<Due>, 4> k_due_fields = {
    NOTCH_FIELD(Due, "title", title, read_string),
    NOTCH_FIELD(Due, "unit", unit, read_opt_string),
    NOTCH_FIELD(Due, "label", label, read_opt_string),
    NOTCH_FIELD(Due, "at", at, read_i64),
};

const std::array<Field<Recording>, 2> k_recording_fields = {
    NOTCH_FIELD(Recording, "label", label, read_string),
    NOTCH_FIELD(Recording, "started", started, read_i64),
};

// These specialisations must stand before the snapshot's table, whose use of the list reader would
// otherwise instantiate the primary template first.
template <> util::Result<Slot> read_item<Slot>(const Json& j, const Where& at) {
    return read_record<Slot>(j, at, "a slot", k_slot_fields);
}
template <> util::Result<Due> read_item<Due>(const Json& j, const Where& at) {
    return read_record<Due>(j, at, "a due item", k_due_fields);
}

util::Result<std::optional<Recording>> read_opt_recording(const Json& j, const Where& at) {
    if (j.is_null())
        return std::optional<Recording>{};
    return std::optional<Recording>(TRY(read_record<Recording>(j, at, "a recording", k_recording_fields)));
}

// Nested records are read through the list and recording readers, which extend the same path, so
// an error deep inside a slot still names its list and index.
const std::array<Field<NotchContent>, 9> k_content_fields = {
    NOTCH_FIELD(NotchContent, "classes", classes, read_list<Slot>),
    NOTCH_FIELD(NotchContent, "blocks", blocks, read_list<Slot>),
    NOTCH_FIELD(NotchContent, "due", due, read_list<Due>),
    NOTCH_FIELD(NotchContent, "unit", unit, read_opt_string),
    NOTCH_FIELD(NotchContent, "unitLabel", unit_label, read_opt_string),
    NOTCH_FIELD(NotchContent, "tzOffsetMin", tz_offset_min, read_i32),
    NOTCH_FIELD(NotchContent, "ask", ask, read_bool),
    NOTCH_FIELD(NotchContent, "recording", recording, read_opt_recording),
    NOTCH_FIELD(NotchContent, "breaks", breaks, read_list<Slot>),
};
// clang-format on

#undef NOTCH_FIELD

Json opt(const std::optional<std::string>& v) {
    return v ? Json(*v) : Json(nullptr);
}
Json opt(const std::optional<std::int64_t>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Cleans each text on its own terms: a refused unit, colour or identifier becomes absent and the
// slot itself stays. A title may end up empty, while a blank place or goal is dropped.
Slot clean_slot(Slot s) {
    s.title = plain(s.title);
    s.unit = s.unit ? unit_code(*s.unit) : std::nullopt;
    s.label = unit_text(s.label);
    if (s.place) {
        s.place = plain(*s.place);
        if (s.place->empty())
            s.place.reset();
    }
    // A slot that ends before it starts gets zero length, so end minus start is not negative
    // afterwards: start 1000 and end 400 gives end 1000.
    s.end = std::max(s.end, s.start);
    // The colour is only tested here; an accepted one keeps its text and letter case.
    if (s.hue && !hex_rgb(*s.hue))
        s.hue.reset();
    s.id = s.id ? block_id(*s.id) : std::nullopt;
    if (s.goal) {
        s.goal = plain(*s.goal);
        if (s.goal->empty())
            s.goal.reset();
    }
    return s;
}

Due clean_due(Due d) {
    d.title = plain(d.title);
    d.unit = d.unit ? unit_code(*d.unit) : std::nullopt;
    d.label = unit_text(d.label);
    return d;
}

// The cut comes first, so no work goes into slots that are dropped. The first 16 stay in their
// published order.
void clean_slots(std::vector<Slot>& slots) {
    if (slots.size() > k_max_slots)
        slots.resize(k_max_slots);
    for (auto& s : slots)
        s = clean_slot(std::move(s));
}

using util::hex_value;

} // namespace

// The default link is the path's root. It is a temporary that lives until the whole read has
// returned.
util::Result<Slot> Slot::from_json(const cmd::Json& j) {
    return read_item<Slot>(j, Where{});
}
util::Result<Due> Due::from_json(const cmd::Json& j) {
    return read_item<Due>(j, Where{});
}
util::Result<Recording> Recording::from_json(const cmd::Json& j) {
    return read_record<Recording>(j, Where{}, "a recording", k_recording_fields);
}
util::Result<NotchContent> NotchContent::from_json(const cmd::Json& j) {
    return read_record<NotchContent>(j, Where{}, "a notch snapshot", k_content_fields);
}

// The keys match those in the reader's table, so the output can be read back. A key changed in one
// place must change in the other.
cmd::Json to_json(const Slot& s) {
    return Json{{"title", s.title},          {"unit", opt(s.unit)},     {"label", opt(s.label)},
                {"place", opt(s.place)},     {"start", s.start},        {"end", s.end},
                {"hue", opt(s.hue)},         {"id", opt(s.id)},         {"goal", opt(s.goal)},
                {"started", opt(s.started)}, {"paused", opt(s.paused)}, {"answered", s.answered}};
}

cmd::Json to_json(const Due& d) {
    return Json{{"title", d.title}, {"unit", opt(d.unit)}, {"label", opt(d.label)}, {"at", d.at}};
}

cmd::Json to_json(const Recording& r) {
    return Json{{"label", r.label}, {"started", r.started}};
}

cmd::Json to_json(const NotchContent& c) {
    // Starts from an explicit array, so an empty list comes out as [] and not as null, which the
    // list reader would refuse.
    auto list = [](const auto& items) {
        Json out = Json::array();
        for (const auto& i : items)
            out.push_back(to_json(i));
        return out;
    };
    return Json{{"classes", list(c.classes)},
                {"blocks", list(c.blocks)},
                {"due", list(c.due)},
                {"unit", opt(c.unit)},
                {"unitLabel", opt(c.unit_label)},
                {"tzOffsetMin", c.tz_offset_min},
                {"ask", c.ask},
                {"recording", c.recording ? to_json(*c.recording) : Json(nullptr)},
                {"breaks", list(c.breaks)}};
}

// Takes the snapshot by value and returns the cleaned copy; nothing here fails, since unusable
// parts are cut, clamped or dropped.
NotchContent sanitise(NotchContent c) {
    clean_slots(c.classes);
    clean_slots(c.blocks);
    clean_slots(c.breaks);
    if (c.due.size() > k_max_due)
        c.due.resize(k_max_due);
    for (auto& d : c.due)
        d = clean_due(std::move(d));
    c.unit = c.unit ? unit_code(*c.unit) : std::nullopt;
    c.unit_label = unit_text(c.unit_label);
    // Limits the offset to 14 hours either way: 900 becomes 840.
    c.tz_offset_min = std::clamp(c.tz_offset_min, -k_max_offset_min, k_max_offset_min);
    // A recording with a blank label stays, with an empty label, so its start time is still there.
    if (c.recording)
        c.recording->label = std::string(first_chars(plain(c.recording->label), 24));
    return c;
}

std::string plain(std::string_view text) {
    constexpr std::size_t k_limit = 80;
    std::string out;
    out.reserve(text.size());
    std::size_t chars = 0;
    // Set while white space or controls are pending. The space is written only when another
    // character follows, so none is left at the end, and none is noted while the output is empty:
    // two spaces, `a`, a line feed, a space, `b` gives `a b`.
    bool gap = false;
    for (std::size_t i = 0; i < text.size();) {
        const Scalar s = scalar_at(text, i);
        if (is_space(s.value) || is_control(s.value)) {
            gap = !out.empty();
        } else {
            if (gap) {
                out.push_back(' ');
                ++chars;
                gap = false;
            }
            append_scalar(out, text, i, s);
            ++chars;
        }
        i += s.length;
    }
    // Counts scalars written, not bytes, with joined spaces included. With 81 characters the first
    // 79 stay and the ellipsis makes 80, so cleaning the result again leaves it unchanged.
    if (chars <= k_limit)
        return out;
    std::string cut(trim_end(first_chars(out, k_limit - 1)));
    cut.append("\u2026");
    return cut;
}

// The empty test must precede the looks at both ends. Testing the ends rules out an outer hyphen,
// and remembering the previous character rules out a double one: `COMP-1511` passes, `-COMP` and
// `COMP--1511` do not. Lower case and bytes outside ASCII are refused, not converted.
std::optional<std::string> unit_code(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty() || t.size() > 48)
        return std::nullopt;
    auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(t.front()) || !alnum(t.back()))
        return std::nullopt;
    char previous = 0;
    for (char c : t) {
        if (!alnum(c) && c != '-')
            return std::nullopt;
        if (c == '-' && previous == '-')
            return std::nullopt;
        previous = c;
    }
    return std::string(t);
}

std::optional<std::string> unit_text(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string line = plain(*text);
    // The trim comes after the cut, as the 24th character may be a space. A longer label is cut
    // without an ellipsis, since the one that plain may add lies far beyond this point. The view
    // points into `line`, so it is copied on return.
    const std::string_view cut = trim(first_chars(line, 24));
    if (cut.empty())
        return std::nullopt;
    return std::string(cut);
}

// An overlong identifier is refused rather than shortened. Spaces are accepted and nothing is
// trimmed; a malformed sequence counts as one character and its bytes are kept.
std::optional<std::string> block_id(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Scalar s = scalar_at(text, i);
        if (is_control(s.value) || ++chars > 128)
            return std::nullopt;
        i += s.length;
    }
    return std::string(text);
}

// The length test covers the indexing below, which takes digit pairs at 1, 3 and 5. `#ff8000`
// gives 1, 128/255 (about 0.502) and 0.
std::optional<std::array<double, 3>> hex_rgb(std::string_view text) {
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::array<double, 3> rgb{};
    for (std::size_t k = 0; k < 3; ++k) {
        const int hi = hex_value(text[1 + 2 * k]);
        const int lo = hex_value(text[2 + 2 * k]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        rgb[k] = static_cast<double>(hi * 16 + lo) / 255.0;
    }
    return rgb;
}

bool is_blank(std::string_view text) {
    return trim_start(text).empty();
}

// Returns a view into `text`, which must outlive it. The cut falls between scalars, so a
// multi-byte character is not split; a count beyond the end gives the whole text.
std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n)
        i += scalar_at(text, i).length;
    return text.substr(0, i);
}

} // namespace notch
