// Text helpers of the preview sanitiser: the shared UTF-8 and white-space helpers, and the number
// readers that only the sanitiser needs.
#pragma once

#include "util/text.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quicklook {

using util::utf8_lossy;
using util::is_valid_utf8;
using util::append_utf8;
using util::CodePoint;
using util::code_point_at;
using util::is_unicode_space;
using util::space_length_at;
using util::trim;
using util::trim_start;
using util::trim_end;
using util::is_ascii_letter;
using util::is_ascii_digit;
using util::is_ascii_alnum;
using util::is_hex_digit;
using util::ascii_lower;
using util::iequals;
using util::iends_with;

// Reads the whole text as a decimal floating-point number: an optional sign, digits with an optional
// fraction and exponent, or "inf", "infinity" and "nan" in any letter case. Nothing else may stand
// around it.
std::optional<double> parse_decimal(std::string_view text);

// A length in CSS pixels from a declared size: x rounded half away from zero when 0 < x < 20000.
std::optional<std::uint32_t> pixel_size(double x);

} // namespace quicklook
