// A stand-in for the system's keyboard and pointer: tests set what is held and when a key was typed,
// and the fake answers samples by the same rules as the X11 reader.
#pragma once

#include "point/input.h"

#include <optional>
#include <vector>

namespace point_test {

class FakeInput final : public point::InputSource {
  public:
    point::KeySet keys;
    bool escape = false;
    bool left = false;
    bool right = false;
    // When an ordinary key was last typed, on the clock the caller passes in.
    std::optional<std::uint64_t> typed_at;
    point::Pointer at;
    // The clicks-spoil flag of every sample asked for, in order.
    std::vector<bool> clicks_spoil_seen;

    point::Input read_input(std::uint64_t now, bool clicks_spoil) override {
        clicks_spoil_seen.push_back(clicks_spoil);
        point::RawSample raw;
        raw.keys = keys;
        raw.escape = escape;
        raw.left = left;
        raw.right = right;
        if (typed_at && *typed_at <= now)
            raw.last_key_ago = now - *typed_at;
        return point::input_from(raw, now, clicks_spoil);
    }

    point::Pointer pointer() override { return at; }
};

} // namespace point_test
