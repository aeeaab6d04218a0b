// Lower-case hexadecimal text of a byte string, shared by every feature that names bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

std::string hex(std::span<const std::uint8_t> bytes);
std::string hex(std::string_view bytes);
