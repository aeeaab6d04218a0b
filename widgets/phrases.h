// The widgets' colours and wording: the palette with the unit colours of the feed, the countdown phrase
// and the few run-time texts. Local times go through ICU so that they follow the user's locale.
#pragma once

#include "feed.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace widgets {

enum class Scheme { Light, Dark };

// A colour in sRGB, each channel and the opacity from 0 to 1.
struct Rgba {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    bool operator==(const Rgba&) const = default;
};

inline Rgba rgb255(int r, int g, int b) {
    return Rgba{r / 255.0, g / 255.0, b / 255.0, 1};
}

namespace palette {

// The accent of the widgets: #D83B4E.
Rgba crimson();
// The text colours of the toolkit: primary for content, secondary for labels and quiet text.
Rgba primary(Scheme scheme);
Rgba secondary(Scheme scheme);
// Lines between columns and sections.
Rgba separator(Scheme scheme);

// The colour of a hex text: "#" removed from both ends, the rest read as an unsigned 64-bit hexadecimal
// number (an optional "+"; "-" only for zero) whose low 24 bits are red, green and blue. Anything else
// gives the grey #888888.
Rgba hex(std::string_view text);

// A unit's colour under a scheme; the secondary colour when the unit has no colour pair.
Rgba unit(const std::optional<UnitColor>& color, Scheme scheme);

} // namespace palette

// Local times in a locale and a time zone, formatted by ICU. Built once per program (or per test) and
// reused: building ICU formatters is slow.
class LocalTime {
  public:
    // `locale` is an ICU or POSIX locale name ("en_AU", "de_DE.UTF-8"); `zone` an Olson zone id.
    // Empty values take the process's own locale and time zone.
    LocalTime(std::string_view locale, std::string_view zone);
    ~LocalTime();
    LocalTime(const LocalTime&) = delete;
    LocalTime& operator=(const LocalTime&) = delete;

    // Abbreviated weekday, hour (with the am/pm marker where the locale uses one) and minute: Tue 9:05 AM.
    std::string weekday_time(Instant instant) const;
    // Hour and minute alone: 11:50 AM.
    std::string time(Instant instant) const;
    // The start of the local calendar minute containing the instant; none when the zone cannot tell.
    std::optional<Instant> minute_start(Instant instant) const;

    // The locale named by the environment for times (LC_ALL, LC_TIME, then LANG).
    static std::string locale_from_env();

  private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

namespace phrase {

// The countdown from now to a date: "now", "in 5 min", "in 2 h", "in 2 h 30 min", and from 12 hours on
// the local weekday and time.
std::string until(Instant date, Instant now, const LocalTime& local);

// Unicode upper-casing that does not depend on the locale (headings).
std::string upper(std::string_view text);

// "1 card due", "7 cards due"; none for 0, none or a negative count.
std::optional<std::string> cards_due(std::optional<std::int64_t> cards);

// The weight text of a deadline: a middle dot, a space, the weight rounded half away from zero, and a
// percent sign ("· 20%").
std::string weight(double percent);

// The time line of a class under way: "ends 11:50 AM".
std::string ends(Instant end, const LocalTime& local);

} // namespace phrase

} // namespace widgets
