#include "quicklook/text.h"

#include <charconv>
#include <cmath>

namespace quicklook {

std::optional<double> parse_decimal(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // from_chars takes no leading plus; a second sign after it is no number.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ptr != end)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // A finite spelling too large or too small for a double still reads as a number (its
        // magnitude is infinite or zero), as it would by the usual rounding rules.
        const bool negative = text.front() == '-';
        const std::string_view digits = negative ? text.substr(1) : text;
        const auto e = digits.find_first_of("eE");
        const bool tiny = e != std::string_view::npos ? digits.find('-', e) != std::string_view::npos
                                                      : (digits.starts_with("0.") || digits.starts_with("."));
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> pixel_size(double x) {
    if (!(x > 0.0 && x < 20000.0))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::round(x));
}

} // namespace quicklook
