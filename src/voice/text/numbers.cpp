// Number words, British style, and the reading of digits.
#include "voice/text/parts.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace voice::text {
namespace {

// Indexed by the number itself, so `cardinal` can look up 0 to 19 directly; the order of the words
// must not change.
constexpr std::array<std::string_view, 20> ones = {"zero",    "one",     "two",       "three",    "four",
                                                   "five",    "six",     "seven",     "eight",    "nine",
                                                   "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                   "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit. The first two slots stay blank because `cardinal` handles everything
// below 20 before it looks here.
constexpr std::array<std::string_view, 10> tens = {"",      "",      "twenty",  "thirty", "forty",
                                                   "fifty", "sixty", "seventy", "eighty", "ninety"};

} // namespace

// An absent value and one of 100 or more both give `fallback`. The range test comes before the
// cast, so the narrowing cannot lose bits.
unsigned small_number(std::optional<std::uint64_t> n, unsigned fallback) {
    return n && *n < 100 ? static_cast<unsigned>(*n) : fallback;
}

// Four-digit codes are read as two pairs, so 2150 gives "twenty-one fifty"; shorter or longer ones
// are read as plain numbers.
std::string course_number(std::uint64_t n) {
    if (n < 1000 || n > 9999)
        return cardinal(n);
    const std::uint64_t hi = n / 100;
    const std::uint64_t lo = n % 100;
    // 1100 gives "eleven hundred", but 2000 has `hi` 20, a multiple of ten, and becomes "two
    // thousand" rather than "twenty hundred".
    if (lo == 0)
        return hi % 10 != 0 ? fmt::format("{} hundred", cardinal(hi)) : cardinal(n);
    if (lo < 10)
        return fmt::format("{} oh {}", cardinal(hi), cardinal(lo));
    return fmt::format("{} {}", cardinal(hi), cardinal(lo));
}

// Each branch names the leading group and calls itself on a smaller remainder, so the order of the
// range tests matters: every table index relies on the tests above it.
std::string cardinal(std::uint64_t n) {
    if (n < 20)
        return std::string(ones[n]);
    if (n < 100)
        return n % 10 == 0 ? std::string(tens[n / 10]) : fmt::format("{}-{}", tens[n / 10], ones[n % 10]);
    if (n < 1000) {
        std::string words = fmt::format("{} hundred", ones[n / 100]);
        return n % 100 == 0 ? words : fmt::format("{} and {}", words, cardinal(n % 100));
    }
    if (n < 1'000'000) {
        std::string words = fmt::format("{} thousand", cardinal(n / 1000));
        const std::uint64_t rest = n % 1000;
        if (rest == 0)
            return words;
        // "and" is added here only when no hundreds follow: 1005 gives "one thousand and five".
        // For 1105 the recursive call supplies it, giving "one thousand one hundred and five".
        return rest < 100 ? fmt::format("{} and {}", words, cardinal(rest))
                          : fmt::format("{} {}", words, cardinal(rest));
    }
    return std::to_string(n);
}

// Only the last word of the cardinal changes. 21 is "twenty-one", split into "twenty-" and "one",
// which gives "twenty-first".
std::string ordinal(std::uint64_t n) {
    const std::string words = cardinal(n);
    const std::size_t cut = words.find_last_of(" -");
    // `head` keeps the separator, so the parts rejoin without adding one. Both views point into
    // `words`, which must outlive them.
    const std::string_view head =
        cut == std::string::npos ? std::string_view{} : std::string_view(words).substr(0, cut + 1);
    const std::string_view tail =
        cut == std::string::npos ? std::string_view(words) : std::string_view(words).substr(cut + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> irregular = {{
        {"one", "first"},
        {"two", "second"},
        {"three", "third"},
        {"five", "fifth"},
        {"eight", "eighth"},
        {"nine", "ninth"},
        {"twelve", "twelfth"},
    }};
    for (const auto& [plain, nth] : irregular)
        if (tail == plain)
            return fmt::format("{}{}", head, nth);
    // "twenty" loses its "y" and becomes "twentieth".
    if (!tail.empty() && tail.back() == 'y')
        return fmt::format("{}{}ieth", head, tail.substr(0, tail.size() - 1));
    return fmt::format("{}{}th", head, tail);
}

std::string year(std::uint64_t n) {
    if ((n >= 2000 && n <= 2009) || n < 1100 || n >= 2100)
        return cardinal(n);
    const std::uint64_t hi = n / 100;
    const std::uint64_t lo = n % 100;
    // 2000 has already returned above, so this gives "nineteen hundred" but never "twenty
    // hundred".
    if (lo == 0)
        return fmt::format("{} hundred", cardinal(hi));
    if (lo < 10)
        return fmt::format("{} oh {}", cardinal(hi), cardinal(lo));
    return fmt::format("{} {}", cardinal(hi), cardinal(lo));
}

std::optional<std::string> clock(unsigned hour, unsigned minute, std::optional<std::string_view> half) {
    if (minute >= 60)
        return std::nullopt;
    unsigned hour24 = hour;
    if (half) {
        std::string mark;
        for (const char ch : *half)
            if (ch != '.')
                mark += util::ascii_lower(ch);
        if (mark != "am" && mark != "pm")
            return std::nullopt;
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // Twelve is the exception on the 12-hour clock: 12 pm stays 12 and 12 am becomes 0, while
        // other pm hours gain 12.
        if (mark == "pm") {
            if (hour == 12 && minute == 0)
                return "midday";
            hour24 = hour == 12 ? 12 : hour + 12;
        } else {
            if (hour == 12 && minute == 0)
                return "midnight";
            hour24 = hour == 12 ? 0 : hour;
        }
    } else {
        if (hour > 23)
            return std::nullopt;
        if (hour == 0 && minute == 0)
            return "midnight";
        if (hour == 12 && minute == 0)
            return "midday";
    }
    // Hours 0 and 12 both leave remainder 0 and are spoken as twelve, so 00:30 gives "twelve
    // thirty A M".
    const unsigned hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    // Stays empty on the hour, so 9:00 gives "nine A M".
    std::string minutes;
    if (minute >= 1 && minute <= 9)
        minutes = fmt::format(" oh {}", cardinal(minute));
    else if (minute >= 10)
        minutes = fmt::format(" {}", cardinal(minute));
    return fmt::format("{}{} {}", cardinal(hour12), minutes, hour24 < 12 ? "A M" : "P M");
}

} // namespace voice::text
