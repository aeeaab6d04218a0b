// The hold-key engine: plain logic that turns a stream of input samples (modifier keys, extra mouse
// buttons, Escape, whether an ordinary key was typed) into the events of the bound point actions. It
// never talks to a windowing system, so the same samples and times always fire the same events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace point {

// The eight keys and buttons a chord can use, as bits in their fixed order. Left and right mouse
// buttons never belong to a key set.
struct KeySet {
    enum Bit : std::uint8_t {
        Cmd = 1u << 0,
        Opt = 1u << 1,
        Ctrl = 1u << 2,
        Shift = 1u << 3,
        Fn = 1u << 4,
        Middle = 1u << 5,
        Back = 1u << 6,
        Forward = 1u << 7,
    };
    std::uint8_t bits = 0;

    bool has(Bit b) const { return (bits & b) != 0; }
    bool empty() const { return bits == 0; }
    bool operator==(const KeySet&) const = default;
};

// One sample of the keyboard and mouse, taken by the platform's input reader.
struct Input {
    // Milliseconds since the last key-down of any ordinary key; absent when unknown.
    std::optional<std::uint64_t> last_key_ago;
    // The caller's clock in milliseconds.
    std::uint64_t now = 0;
    bool cmd = false;
    bool opt = false;
    bool ctrl = false;
    bool shift = false;
    bool fn = false;
    bool middle = false;
    bool back = false;
    bool forward = false;
    bool escape = false;

    KeySet keys() const;
    bool operator==(const Input&) const = default;
};

// The keys of one action. At most one mouse button belongs to a chord.
struct Chord {
    static constexpr std::uint8_t Middle = 0;
    static constexpr std::uint8_t Back = 1;
    static constexpr std::uint8_t Forward = 2;
    static constexpr std::uint8_t NoButton = 255;

    bool cmd = false;
    bool opt = false;
    bool ctrl = false;
    bool shift = false;
    bool fn = false;
    std::uint8_t button = NoButton;

    // The chord as a key set; a button value other than the three known ones counts as no button.
    KeySet keys() const;
    bool empty() const { return keys().empty(); }
    // Exact match: the chord's keys and button down and nothing else of the key set.
    bool matches(KeySet keys) const;
    bool operator==(const Chord&) const = default;
};

struct Binding {
    std::string action;
    Chord chord;
};

namespace hotkey {

// Timing in milliseconds of the sample clock.
inline constexpr std::uint64_t hold_threshold = 260;
inline constexpr std::uint64_t tap_limit = 220;
inline constexpr std::uint64_t double_press_window = 380;
inline constexpr std::uint64_t gap = 5000;

enum class State { Idle, Down, Holding, Tapped, DownAgain, Spoiled };

enum class Event : std::uint8_t { Start = 0, End = 1, Cancel = 2, LatchOn = 3, LatchOff = 4 };

struct Fired {
    std::string action;
    Event kind = Event::Start;
    bool operator==(const Fired&) const = default;
};

// The state machine of one binding.
struct Hotkey {
    bool seen = false;
    std::uint64_t last_tick = 0;
    State state = State::Idle;
    std::uint64_t since = 0;
    KeySet prev_keys;
    Chord chord;
    // Only the "ask" action toggles pointing with a double press.
    bool latchable = false;
    bool latched = false;
    bool prev_escape = false;

    std::vector<Event> tick(const Input& input);
    // Moves to a pressed state when the chord has just been pressed exactly; see the tick for its use.
    void look_for_press(KeySet current, KeySet previous, bool disqualified, std::uint64_t now);
    void toggle_latch(std::vector<Event>& events);
};

struct Slot {
    std::string action;
    Hotkey hotkey;
};

// One state machine per bound action, in binding order; action ids are unique.
class Engine {
  public:
    void set_bindings(const std::vector<Binding>& bindings);
    std::vector<Fired> tick(const Input& input);
    std::vector<Fired> reset();

    bool any_holding() const;
    bool any_latched() const;
    const std::vector<Slot>& slots() const { return m_slots; }

  private:
    std::vector<Slot> m_slots;
};

} // namespace hotkey
} // namespace point
