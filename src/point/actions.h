// Point actions and their key chords: the chord grammar with its canonical text, the rules a chord must
// pass, the reading of the stored action list (with its fallbacks) into engine bindings, and the chord
// recorder. The interface keeps a twin of the same rules, so both read tests/fixtures/point/actions.json.
#pragma once

#include "point/hotkey.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace point::actions {

// The eight chord elements in canonical order.
enum class Key : std::uint8_t { Fn, Ctrl, Opt, Shift, Cmd, Middle, Back, Forward };

// The keys a chord text names, each once in canonical order; absent when a word is unknown, empty for
// blank text.
std::optional<std::vector<Key>> parse_keys(std::string_view text);
std::string keys_spec(const std::vector<Key>& keys);

// "not keys", "more than one mouse button", "fewer than two keys", "already used", or none.
std::optional<std::string> keys_problem(std::string_view text, const std::vector<std::string>& others);

// A JSON string with its white space collapsed, cut to `n` characters; anything else gives "".
std::string clip(const nlohmann::json& value, std::size_t n);

struct ActionKeys {
    std::string id;
    std::string keys;
    bool operator==(const ActionKeys&) const = default;
};

std::vector<ActionKeys> defaults();
std::vector<ActionKeys> parse_actions(std::string_view actions, std::string_view chord);
std::vector<Binding> bindings_of(std::string_view actions, std::string_view chord);
std::string ask_keys_of(std::string_view actions, std::string_view chord);

// On Linux the modifiers are named as the keyboard prints them; fn is handled inside keyboards and
// never reaches the recorder.
inline constexpr const char* k_use_only = "Use only Ctrl, Alt, Shift, Super or a mouse button.";

// One chord recording, fed a sample about every 16 ms; `typed` says an ordinary key went down since the
// recording began.
struct Recorder {
    KeySet held;
    bool pressed = false;

    struct Result {
        bool error = false;
        std::string text;
    };
    std::optional<Result> feed(const Input& input, bool typed);
};

} // namespace point::actions
