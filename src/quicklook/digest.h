// The byte helpers of the preview pipeline: SHA-256 digests, standard base64 and lower-case hex.
#pragma once

#include "hex.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quicklook {

using Digest = std::array<std::uint8_t, 32>;

// The plain SHA-256 digest of the bytes.
Digest sha256(std::string_view bytes);

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64(std::string_view bytes);
// Length of base64(bytes) for `n` bytes, without encoding them.
std::uint64_t base64_length(std::uint64_t n);

// The project's one lower-case hex routine, under the name the preview code uses.
using ::hex;

} // namespace quicklook
