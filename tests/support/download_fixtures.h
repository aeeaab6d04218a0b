// Pieces that download tests share: bytes that are not all alike (so a changed byte changes a digest)
// and a channel that keeps every message a command sends.
#pragma once

#include "commands.h"
#include "util/locked.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::string varied_bytes(std::size_t size, std::uint32_t seed = 2463534242u) {
    std::string v(size, '\0');
    std::uint32_t x = seed | 1u;
    for (auto& c : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return v;
}

struct RecordingChannel final : cmd::Channel {
    util::Locked<std::vector<cmd::Json>> messages;
    void send(const cmd::Json& m) override {
        messages.with([&](auto& v) { v.push_back(m); });
    }
    std::vector<cmd::Json> all() const {
        return messages.with([](const auto& v) { return v; });
    }
};
