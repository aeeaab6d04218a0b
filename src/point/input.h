// Reading the keyboard and pointer for point-and-ask. The platform layer (point::x11) reports the raw
// state; the rules that turn it into an engine sample are here, so they hold for every platform and
// for the fake that tests use.
#pragma once

#include "point/hotkey.h"
#include "point/records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace point {

// What the platform saw at one moment.
struct RawSample {
    KeySet keys;
    bool escape = false;
    bool left = false;
    bool right = false;
    // Milliseconds since the last key-down of an ordinary (non-modifier) key; absent when unknown.
    std::optional<std::uint64_t> last_key_ago;
};

// The engine's sample. With `clicks_spoil` a left or right button that is down counts as a key typed
// just now, which spoils a press; while a gesture is active the caller clears it, because clicks are
// then part of pointing.
Input input_from(const RawSample& raw, std::uint64_t now, bool clicks_spoil);

// The system's keyboard and pointer. Implementations may be called from any thread.
class InputSource {
  public:
    virtual ~InputSource() = default;
    virtual Input read_input(std::uint64_t now, bool clicks_spoil) = 0;
    // The pointer in screen points; (0, 0) when it cannot be read.
    virtual Pointer pointer() = 0;
    // The pointer where the last `read_input` found it; a source that does not keep it reads it anew.
    virtual Pointer sampled_pointer() { return pointer(); }
};

// One sampling round: clicks spoil only while no binding is holding or latched, then the engine is
// ticked with the sample.
std::vector<hotkey::Fired> sample_and_tick(hotkey::Engine& engine, InputSource& source, std::uint64_t now);

} // namespace point
