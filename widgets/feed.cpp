/*
 * Finds and decodes the JSON feed that the widgets show. app_data_folder_from_env and feed_file
 * give the path, load_feed reads it, and decode_feed turns the text into a Feed, Off or Missing.
 * The decoding helpers return a Result and pass the first error up through TRY, so one bad field
 * rejects the whole feed instead of leaving it half filled. decode_feed drops the error text:
 * callers learn only that there is no usable feed.
 */
#include "feed.h"

#include "util/files.h"
#include "util/result.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace widgets {

namespace {

using nlohmann::json;
using util::err;
using util::Result;

// Reads exactly `count` decimal digits at `pos`, advancing it.
std::optional<int> digits(std::string_view s, std::size_t& pos, std::size_t count) {
    // On failure pos stays where it was. Signs and spaces do not count as digits, and callers ask
    // for four at most, so the value fits an int.
    if (pos + count > s.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

// Moves pos past the character only when it matches.
bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c)
        return false;
    ++pos;
    return true;
}

// One parse of the internet date-time form, with or without a fractional part as asked.
std::optional<Instant> parse_form(std::string_view s, bool with_fraction) {
    using namespace std::chrono;
    std::size_t pos = 0;
    auto y = digits(s, pos, 4);
    if (!y || !expect(s, pos, '-'))
        return std::nullopt;
    auto mo = digits(s, pos, 2);
    if (!mo || !expect(s, pos, '-'))
        return std::nullopt;
    auto d = digits(s, pos, 2);
    if (!d || !expect(s, pos, 'T'))
        return std::nullopt;
    auto h = digits(s, pos, 2);
    if (!h || !expect(s, pos, ':'))
        return std::nullopt;
    auto mi = digits(s, pos, 2);
    if (!mi || !expect(s, pos, ':'))
        return std::nullopt;
    auto sec = digits(s, pos, 2);
    if (!sec)
        return std::nullopt;

    // The first digit counts for 100, the next for 10, then 1, then 0: ".25" gives 200 + 50 = 250,
    // and ".1239" gives 123.
    int millis = 0;
    if (with_fraction) {
        if (!expect(s, pos, '.'))
            return std::nullopt;
        std::size_t first = pos;
        int scale = 100;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the millisecond are read and dropped: the writer never goes finer.
            millis += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A point with no digit after it is rejected.
        if (pos == first)
            return std::nullopt;
    }

    // A zone is required, either Z or a signed hh:mm, because a time without one does not name a
    // single instant.
    int offset_minutes = 0;
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        auto oh = digits(s, pos, 2);
        if (!oh || !expect(s, pos, ':'))
            return std::nullopt;
        auto om = digits(s, pos, 2);
        if (!om || *oh > 23 || *om > 59)
            return std::nullopt;
        // The sign covers the minutes too: "-05:30" is -(300 + 30) = -330.
        offset_minutes = sign * (*oh * 60 + *om);
    } else {
        return std::nullopt;
    }
    // Anything left after the zone makes the text invalid.
    if (pos != s.size())
        return std::nullopt;

    year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // ok() refuses days that the month does not have, such as 30 February. A leap second written
    // as 60 is refused as well.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *sec > 59)
        return std::nullopt;
    auto local = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*sec} + milliseconds{millis};
    // The offset is how far local time is ahead of UTC, so it is subtracted: 10:00 at +02:00
    // becomes 08:00.
    return Instant{local - minutes{offset_minutes}};
}

// Treats a key set to null like a missing one. The pointer refers into the object, so it is good
// only while that object lives unchanged.
const json* field(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

Result<std::string> required_text(const json& object, const char* key) {
    const json* value = field(object, key);
    if (!value || !value->is_string())
        return err(std::string("no text ") + key);
    return value->get<std::string>();
}

// Absent is fine and gives an empty optional, but a value of another type is an error rather than
// being ignored.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    const json* value = field(object, key);
    if (!value)
        return std::optional<std::string>();
    if (!value->is_string())
        return err(std::string("not a text: ") + key);
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::int64_t> integer(const json& value, const char* key) {
    // Has to come before the signed test: the library's is_number_integer is true for unsigned
    // values as well, and one above the int64 maximum would come out wrong there. A number written
    // as 1.0 is a float and fails both tests.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return err(std::string("integer out of range: ") + key);
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return err(std::string("not an integer: ") + key);
}

Result<Instant> required_time(const json& object, const char* key) {
    const json* value = field(object, key);
    if (!value || !value->is_string())
        return err(std::string("no time ") + key);
    // Borrows the string inside the JSON value instead of copying it.
    const auto& text = value->get_ref<const std::string&>();
    if (auto instant = parse_instant(text))
        return *instant;
    return err("not a date: " + text);
}

// The colour as a whole may be missing, but once present it needs both its light and dark text.
Result<std::optional<UnitColor>> optional_color(const json& object) {
    const json* value = field(object, "color");
    if (!value)
        return std::optional<UnitColor>();
    if (!value->is_object())
        return err("color is not an object");
    UnitColor color;
    color.light = TRY(required_text(*value, "light"));
    color.dark = TRY(required_text(*value, "dark"));
    return std::optional<UnitColor>(std::move(color));
}

// Unit, title, start and end are required; where and color may be missing.
Result<ClassItem> decode_class(const json& object) {
    if (!object.is_object())
        return err("class is not an object");
    ClassItem item;
    item.unit = TRY(required_text(object, "unit"));
    item.title = TRY(required_text(object, "title"));
    item.where = TRY(optional_text(object, "where"));
    item.start = TRY(required_time(object, "start"));
    item.end = TRY(required_time(object, "end"));
    item.color = TRY(optional_color(object));
    return item;
}

Result<DueItem> decode_due(const json& object) {
    if (!object.is_object())
        return err("deadline is not an object");
    DueItem item;
    item.unit = TRY(required_text(object, "unit"));
    item.name = TRY(required_text(object, "name"));
    item.due = TRY(required_time(object, "due"));
    // Integers and fractions are both accepted and kept as a double; a missing weight leaves the
    // item's default.
    if (const json* weight = field(object, "weight")) {
        if (!weight->is_number())
            return err("weight is not a number");
        item.weight = weight->get<double>();
    }
    item.color = TRY(optional_color(object));
    return item;
}

// A missing list is an empty one. A single element that fails to decode fails the list, and with
// it the feed.
template <typename T, typename F>
Result<std::vector<T>> decode_list(const json& object, const char* key, F decode_one) {
    std::vector<T> out;
    const json* list = field(object, key);
    if (!list)
        return out;
    if (!list->is_array())
        return err(std::string("not a list: ") + key);
    out.reserve(list->size());
    for (const json& element : *list)
        out.push_back(TRY(decode_one(element)));
    return out;
}

Result<Feed> decode_object(const json& root) {
    if (!root.is_object())
        return err("feed is not an object");
    Feed feed;
    const json* v = field(root, "v");
    if (!v)
        return err("no v");
    // Only the type is checked here; decode_feed compares the value once the whole object has been
    // decoded.
    feed.v = TRY(integer(*v, "v"));
    const json* enabled = field(root, "enabled");
    if (!enabled || !enabled->is_boolean())
        return err("no enabled");
    feed.enabled = enabled->get<bool>();
    feed.at = TRY(required_time(root, "at"));
    feed.week = TRY(optional_text(root, "week"));
    feed.classes = TRY(decode_list<ClassItem>(root, "classes", decode_class));
    feed.due = TRY(decode_list<DueItem>(root, "due", decode_due));
    if (const json* cards = field(root, "cards"))
        feed.cards = TRY(integer(*cards, "cards"));
    return feed;
}

std::string passwd_home() {
    // sysconf gives -1 when the system states no limit, and the buffer then falls back to 16384
    // bytes.
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is not an error to getpwuid_r: it returns 0 and leaves found null,
    // so both must be tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    // pw_dir points into the local buffer; the conversion to std::string copies it before the
    // buffer goes away.
    return found->pw_dir;
}

constexpr const char* kAppId = "com.marvosten.tuvora";

} // namespace

// The first form demands a fraction and the second has no place for one, so no text matches both
// and the order does not affect the result.
std::optional<Instant> parse_instant(std::string_view text) {
    if (auto instant = parse_form(text, true))
        return instant;
    return parse_form(text, false);
}

Loaded decode_feed(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which the next test catches.
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded())
        return Missing{};
    auto feed = decode_object(root);
    if (!feed.ok())
        return Missing{};
    if (feed->v != 1)
        return Missing{};
    // Reached only when all the fields decoded and v is 1, so a feed that is switched off but
    // malformed reads as Missing, not Off.
    if (!feed->enabled)
        return Off{};
    return std::move(feed).value();
}

Loaded load_feed(const std::filesystem::path& file) {
    // Anything but a readable regular file reads as no feed.
    auto text = util::read_text(file);
    if (!text)
        return Missing{};
    return decode_feed(*text);
}

// Relative values are skipped, as the XDG base directory rules ask, and the home folder is tried
// next. With no absolute path in either the result is empty, which callers must test for.
std::filesystem::path app_data_folder(std::string_view xdg_data_home, std::string_view home) {
    std::filesystem::path base;
    if (!xdg_data_home.empty() && xdg_data_home.front() == '/')
        base = std::filesystem::path(xdg_data_home);
    else if (!home.empty() && home.front() == '/')
        base = std::filesystem::path(home) / ".local" / "share";
    else
        return {};
    return base / kAppId;
}

std::filesystem::path app_data_folder_from_env() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    auto folder = app_data_folder(xdg ? xdg : "", home ? home : "");
    // The user database is consulted only when neither variable gave an absolute path.
    if (folder.empty())
        folder = app_data_folder(xdg ? xdg : "", passwd_home());
    return folder;
}

std::filesystem::path feed_file(const std::filesystem::path& app_data) {
    // Joining onto an empty path would give the relative "widgets/widget.json", which would be
    // looked up in the current directory.
    if (app_data.empty())
        return {};
    return app_data / "widgets" / "widget.json";
}

} // namespace widgets
