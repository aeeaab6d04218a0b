/*
 * Makes the colours and the short texts for feed values. A LocalTime is built once from a locale
 * and a zone, keeps its ICU formatters ready, and is handed to the phrases that print a clock
 * time. Bad input mostly degrades instead of failing: an unreadable colour becomes grey, and an
 * unusable locale or pattern falls back to a plain one. Where there is nothing to say, the answer
 * is an empty optional.
 */
#include "phrases.h"

#include <fmt/format.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>

namespace widgets {

namespace palette {

Rgba crimson() {
    static const Rgba value = rgb255(216, 59, 78);
    return value;
}

// The label colours of the toolkit the widgets were first drawn with: near-black and near-white text at
// fixed opacities, so that the ground shows through a little.
Rgba primary(Scheme scheme) {
    return scheme == Scheme::Dark ? Rgba{1, 1, 1, 0.85} : Rgba{0, 0, 0, 0.85};
}
Rgba secondary(Scheme scheme) {
    return scheme == Scheme::Dark ? Rgba{1, 1, 1, 0.55} : Rgba{0, 0, 0, 0.5};
}
Rgba separator(Scheme scheme) {
    return scheme == Scheme::Dark ? Rgba{1, 1, 1, 0.16} : Rgba{0, 0, 0, 0.12};
}

// Reads the text as one hexadecimal number and takes its low 24 bits as red, green and blue, so
// "#D83B4E" gives 216, 59, 78. The number of digits is not checked: "#abc" is 0x000abc, that is 0,
// 10, 188, and digits above the lowest six do not affect the colour. Grey is the answer for empty
// text or a character that is not a hex digit.
Rgba hex(std::string_view text) {
    const Rgba grey = rgb255(0x88, 0x88, 0x88);
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return grey;
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return grey;
        // Tested before the shift, which would otherwise push the top four bits out unnoticed.
        // Leading zeros never trigger it, however many there are.
        if (value > (UINT64_MAX >> 4))
            return grey;
        value = (value << 4) | digit;
    }
    // An unsigned number may carry a minus sign only when it is zero.
    if (negative && value != 0)
        return grey;
    return rgb255(static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
                  static_cast<int>(value & 0xff));
}

// An absent colour and an unreadable one look different: the first takes the secondary label
// colour of the scheme, the second the fixed grey from hex.
Rgba unit(const std::optional<UnitColor>& color, Scheme scheme) {
    if (!color)
        return secondary(scheme);
    return hex(scheme == Scheme::Dark ? color->dark : color->light);
}

} // namespace palette

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// POSIX locale names carry a character set and modifiers that ICU does not want; "C" and "POSIX" are
// ICU's en_US_POSIX.
icu::Locale icu_locale(std::string_view name) {
    if (name.empty())
        return icu::Locale::getDefault();
    // The cut comes before the comparison below, so "C.UTF-8" is recognised as "C", and
    // "en_AU.UTF-8" becomes "en_AU".
    std::string base(name.substr(0, name.find_first_of(".@")));
    if (base.empty() || base == "C" || base == "POSIX")
        return icu::Locale("en_US_POSIX");
    icu::Locale locale = icu::Locale::createCanonical(base.c_str());
    if (locale.isBogus())
        return icu::Locale("en_US_POSIX");
    return locale;
}

// Asks ICU for the locale's own pattern for the fields in the skeleton, and keeps the fallback
// pattern when that fails or comes back empty. If the locale itself cannot be used, the fallback
// pattern is tried once more with the root locale.
std::unique_ptr<icu::DateFormat> formatter(const icu::Locale& locale, const icu::TimeZone& zone,
                                           const char* skeleton, const char* fallback) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern(fallback);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_SUCCESS(status)) {
        icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_SUCCESS(status) && !best.isEmpty())
            pattern = best;
    }
    // ICU calls do nothing when handed a status that already holds a failure, so an error from the
    // pattern search must be cleared before the formatter is built.
    status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(fallback), icu::Locale::getRoot(),
                                                         status);
    }
    // The formatter takes its own copy of the zone; the caller keeps ownership of the one passed
    // in.
    format->setTimeZone(zone);
    return format;
}

// ICU dates are milliseconds since the epoch held in a double, the same unit as Instant, so no
// scaling is needed.
UDate udate(Instant instant) {
    return static_cast<UDate>(instant.time_since_epoch().count());
}

} // namespace

struct LocalTime::Impl {
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::DateFormat> weekday_time;
    std::unique_ptr<icu::DateFormat> time;
};

// An empty zone means the system's; an identifier ICU does not know yields a zone that behaves as
// GMT. The zone must be set before the formatters, which read it. In the skeletons "j" stands for
// the hour in the locale's preferred 12 or 24 hour cycle.
LocalTime::LocalTime(std::string_view locale, std::string_view zone) : m(std::make_unique<Impl>()) {
    icu::Locale loc = icu_locale(locale);
    if (zone.empty())
        m->zone.reset(icu::TimeZone::createDefault());
    else
        m->zone.reset(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(zone.data(), static_cast<int32_t>(zone.size())))));
    m->weekday_time = formatter(loc, *m->zone, "EEEjm", "EEE HH:mm");
    m->time = formatter(loc, *m->zone, "jm", "HH:mm");
}

// Defined here, where Impl is a complete type and can be deleted.
LocalTime::~LocalTime() = default;

std::string LocalTime::weekday_time(Instant instant) const {
    icu::UnicodeString out;
    m->weekday_time->format(udate(instant), out);
    return utf8(out);
}

std::string LocalTime::time(Instant instant) const {
    icu::UnicodeString out;
    m->time->format(udate(instant), out);
    return utf8(out);
}

// Rounds down on the local clock rather than in UTC, since an offset need not be a whole number of
// minutes. With an offset of 30 s, instant 45000 is local 75000, which floors to 60000 and goes
// back to 30000.
std::optional<Instant> LocalTime::minute_start(Instant instant) const {
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    m->zone->getOffset(udate(instant), false, raw, dst, status);
    if (U_FAILURE(status))
        return std::nullopt;
    using std::chrono::milliseconds;
    std::int64_t offset = static_cast<std::int64_t>(raw) + dst;
    std::int64_t local = instant.time_since_epoch().count() + offset;
    // The remainder of a negative number is negative in C++, so it is shifted into 0 to 59999
    // first. A local time of -1 then floors to -60000, not to 0.
    std::int64_t floored = local - ((local % 60000) + 60000) % 60000;
    return Instant{milliseconds{floored - offset}};
}

// Follows the POSIX precedence, and a variable set to nothing counts as unset. The result is never
// empty, so it does not select ICU's default locale.
std::string LocalTime::locale_from_env() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

namespace phrase {

// The limits apply to the rounded minutes: 59 minutes and 1 ms counts as 60 and reads "in 1 h",
// and 90 minutes reads "in 1 h 30 min". From 720 minutes on, the weekday and clock time are given
// instead.
std::string until(Instant date, Instant now, const LocalTime& local) {
    std::int64_t ms = (date - now).count();
    // Minutes rounded up: 30 seconds ahead is "in 1 min", and only a moment that has come is "now".
    std::int64_t m = ms <= 0 ? -((-ms) / 60000) : (ms + 59999) / 60000;
    if (m < 1)
        return "now";
    if (m <= 59)
        return fmt::format("in {} min", m);
    if (m <= 719) {
        std::int64_t h = m / 60;
        std::int64_t r = m % 60;
        if (r == 0)
            return fmt::format("in {} h", h);
        return fmt::format("in {} h {} min", h, r);
    }
    return local.weekday_time(date);
}

std::string upper(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result the same for all users; Turkish rules, for one, would turn
    // "i" into a dotted capital.
    u.toUpper(icu::Locale::getRoot());
    return utf8(u);
}

// Zero and negative counts are treated like an absent one.
std::optional<std::string> cards_due(std::optional<std::int64_t> cards) {
    if (!cards || *cards < 1)
        return std::nullopt;
    return fmt::format("{} {} due", *cards, *cards == 1 ? "card" : "cards");
}

std::string weight(double percent) {
    // Weights are percentages; anything beyond a 64-bit integer is still written as plain digits.
    if (std::isfinite(percent) && std::fabs(percent) < 9.2e18)
        return fmt::format("\u00B7 {}%", std::llround(percent));
    return fmt::format("\u00B7 {:.0f}%", std::round(percent));
}

std::string ends(Instant end, const LocalTime& local) {
    return "ends " + local.time(end);
}

} // namespace phrase

} // namespace widgets
