/*
 * Turns samples of held keys into start, end, cancel and latch events for the bound actions.
 * Engine::tick gives each sample to the state machine of every slot, then lets at most one action
 * hold. Each machine judges a sample by how it differs from the one before, so it keeps its own
 * memory of keys, Escape and time. A clock that runs backwards or jumps past the gap cancels a
 * hold and starts the key comparison afresh.
 */
#include "point/hotkey.h"

#include <algorithm>
#include <optional>

namespace point {

KeySet Input::keys() const {
    std::uint8_t b = 0;
    if (cmd)
        b |= KeySet::Cmd;
    if (opt)
        b |= KeySet::Opt;
    if (ctrl)
        b |= KeySet::Ctrl;
    if (shift)
        b |= KeySet::Shift;
    if (fn)
        b |= KeySet::Fn;
    if (middle)
        b |= KeySet::Middle;
    if (back)
        b |= KeySet::Back;
    if (forward)
        b |= KeySet::Forward;
    return KeySet{b};
}

KeySet Chord::keys() const {
    std::uint8_t b = 0;
    if (cmd)
        b |= KeySet::Cmd;
    if (opt)
        b |= KeySet::Opt;
    if (ctrl)
        b |= KeySet::Ctrl;
    if (shift)
        b |= KeySet::Shift;
    if (fn)
        b |= KeySet::Fn;
    switch (button) {
    case Middle:
        b |= KeySet::Middle;
        break;
    case Back:
        b |= KeySet::Back;
        break;
    case Forward:
        b |= KeySet::Forward;
        break;
    default:
        break;
    }
    return KeySet{b};
}

// With at most one button in a chord, "these keys, this button and no other button" is equality.
bool Chord::matches(KeySet set) const {
    KeySet own = keys();
    // An empty chord would equal an empty key set and count as pressed whenever nothing is held,
    // hence the first test.
    return !own.empty() && set == own;
}

namespace hotkey {

namespace {

constexpr std::uint8_t button_bits = KeySet::Middle | KeySet::Back | KeySet::Forward;

bool outside(KeySet set, KeySet chord) {
    return (set.bits & ~chord.bits) != 0;
}
bool fully_held(KeySet set, KeySet chord) {
    return (set.bits & chord.bits) == chord.bits;
}

} // namespace

// With a Ctrl chord, going from Ctrl+Shift to Ctrl matches now and did not before, but Shift lies
// outside the chord, so the state becomes Spoiled. An undisturbed press leads from Tapped to
// DownAgain and otherwise to Down.
void Hotkey::look_for_press(KeySet current, KeySet previous, bool disqualified, std::uint64_t now) {
    if (!chord.matches(current))
        return;
    KeySet own = chord.keys();
    // A chord with a button starts on the button's own press, so the keys may be held first; a chord
    // of keys alone starts on the sample where it first matches exactly.
    bool fresh = (own.bits & button_bits) != 0 ? (previous.bits & own.bits & button_bits) == 0
                                               : !chord.matches(previous);
    if (!fresh)
        return;
    // Reaching the chord by letting go of other keys is not a press of the chord.
    if (disqualified || outside(previous, own))
        state = State::Spoiled;
    else
        state = state == State::Tapped ? State::DownAgain : State::Down;
    since = now;
}

void Hotkey::toggle_latch(std::vector<Event>& events) {
    latched = !latched;
    events.push_back(latched ? Event::LatchOn : Event::LatchOff);
}

std::vector<Event> Hotkey::tick(const Input& input) {
    std::vector<Event> events;
    const std::uint64_t now = input.now;
    const KeySet current = input.keys();
    const KeySet own = chord.keys();
    const bool gapped = seen && (now < last_tick || now - last_tick > gap);

    // A typed key counts if it went down after `prev`. With the last sample at 1000 and now at
    // 1016, an age of 10 means 1006 and counts, while an age of 20 means 996 and does not.
    const std::uint64_t prev = seen && !gapped ? last_tick : (now == 0 ? 0 : now - 1);
    const bool typed = input.last_key_ago && *input.last_key_ago <= now && now - *input.last_key_ago > prev;
    const bool escape_pressed = input.escape && !prev_escape;
    const bool disqualified = typed || escape_pressed;

    const std::uint64_t elapsed = now > since ? now - since : 0;
    const bool extra = outside(current, own) || disqualified;
    const bool held = fully_held(current, own);

    bool check_escape = true;
    if (gapped) {
        if (state == State::Holding)
            events.push_back(Event::Cancel);
        state = State::Idle;
        // The empty previous set makes a chord that is still down a new press timed from now, so a
        // hold cancelled by the gap can start again after the full threshold.
        look_for_press(current, KeySet{}, disqualified, now);
    } else {
        switch (state) {
        case State::Idle:
            look_for_press(current, prev_keys, disqualified, now);
            break;
        case State::Down:
            if (extra) {
                state = State::Spoiled;
            } else if (held) {
                if (elapsed >= hold_threshold) {
                    events.push_back(Event::Start);
                    state = State::Holding;
                }
            } else {
                // A release from 220 up to 260 ms is too long for a tap and too short for a hold,
                // so it fires nothing. `since` then marks the release, from which the double press
                // window runs.
                state = elapsed < tap_limit && latchable ? State::Tapped : State::Idle;
                since = now;
            }
            check_escape = state == State::Spoiled;
            break;
        case State::Holding:
            // Tested before the release, so a sample that both adds a key and drops the chord
            // fires Cancel and not End.
            if (extra) {
                events.push_back(Event::Cancel);
                state = State::Spoiled;
            } else if (!held) {
                events.push_back(Event::End);
                state = State::Idle;
            }
            check_escape = state == State::Spoiled;
            break;
        case State::Tapped:
            // The expiry comes first: a second press 400 ms after the release finds Idle and
            // counts as a first press, while one after 300 ms finds Tapped and becomes DownAgain.
            if (disqualified || now - since > double_press_window)
                state = State::Idle;
            look_for_press(current, prev_keys, disqualified, now);
            break;
        case State::DownAgain:
            if (extra) {
                state = State::Spoiled;
            } else if (held) {
                // A long second press is an ordinary hold.
                if (elapsed >= hold_threshold) {
                    events.push_back(Event::Start);
                    state = State::Holding;
                }
            } else {
                if (elapsed < tap_limit)
                    toggle_latch(events);
                state = State::Idle;
            }
            check_escape = state == State::Spoiled;
            break;
        case State::Spoiled:
            // Letting go of the chord's own keys is not enough: the whole key set must be up
            // before a new press can begin.
            if (current.empty())
                state = State::Idle;
            break;
        }
    }

    // In a pressed state Escape also counts as extra, so it spoils the press and ends the latch in
    // the same sample.
    if (check_escape && escape_pressed && latched) {
        latched = false;
        events.push_back(Event::LatchOff);
    }

    seen = true;
    last_tick = now;
    prev_keys = current;
    prev_escape = input.escape;
    return events;
}

// The first binding of an action with a usable chord wins. Holds and latches are cleared here
// without events, so a caller that needs Cancel or LatchOff must call reset() first.
void Engine::set_bindings(const std::vector<Binding>& bindings) {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.clear();
    for (const Binding& b : bindings) {
        if (b.chord.empty())
            continue;
        auto same_id = [&](const Slot& s) { return s.action == b.action; };
        if (std::any_of(m_slots.begin(), m_slots.end(), same_id))
            continue;
        Slot slot{b.action, Hotkey{}};
        // Keys held across a rebind must not look freshly pressed, so the sampling memory carries over.
        if (auto it = std::find_if(old.begin(), old.end(), same_id); it != old.end()) {
            slot.hotkey.seen = it->hotkey.seen;
            slot.hotkey.last_tick = it->hotkey.last_tick;
            slot.hotkey.prev_keys = it->hotkey.prev_keys;
            slot.hotkey.prev_escape = it->hotkey.prev_escape;
            old.erase(it);
        }
        slot.hotkey.state = State::Idle;
        slot.hotkey.latched = false;
        slot.hotkey.latchable = b.action == "ask";
        slot.hotkey.chord = b.chord;
        m_slots.push_back(std::move(slot));
    }
}

std::vector<Fired> Engine::tick(const Input& input) {
    // Looked up before the slots are ticked, because the tick may end the hold. The owner keeps
    // its claim for this sample, so no other action starts in the sample where it ends.
    std::optional<std::size_t> owner;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].hotkey.state == State::Holding) {
            owner = i;
            break;
        }
    }

    std::vector<std::vector<Event>> produced;
    produced.reserve(m_slots.size());
    for (Slot& slot : m_slots)
        produced.push_back(slot.hotkey.tick(input));

    auto started = [](const std::vector<Event>& ev) {
        return std::find(ev.begin(), ev.end(), Event::Start) != ev.end();
    };
    if (!owner) {
        for (std::size_t i = 0; i < produced.size(); ++i) {
            if (started(produced[i])) {
                owner = i;
                break;
            }
        }
    }
    // Only one action is held at a time; the earlier binding wins a tie.
    if (owner) {
        for (std::size_t i = 0; i < produced.size(); ++i) {
            if (i == *owner || !started(produced[i]))
                continue;
            // The loser has already moved to Holding. Spoiled keeps it from sending an End for a
            // Start that was never reported.
            std::erase(produced[i], Event::Start);
            m_slots[i].hotkey.state = State::Spoiled;
        }
    }

    std::vector<Fired> fired;
    for (std::size_t i = 0; i < produced.size(); ++i)
        for (Event e : produced[i])
            fired.push_back(Fired{m_slots[i].action, e});
    return fired;
}

// The sampling memory is kept, so a chord still held does not count as a new press on the next
// sample unless a gap lies between.
std::vector<Fired> Engine::reset() {
    std::vector<Fired> fired;
    for (Slot& slot : m_slots) {
        if (slot.hotkey.state == State::Holding)
            fired.push_back(Fired{slot.action, Event::Cancel});
        if (slot.hotkey.latched) {
            slot.hotkey.latched = false;
            fired.push_back(Fired{slot.action, Event::LatchOff});
        }
        slot.hotkey.state = State::Idle;
    }
    return fired;
}

bool Engine::any_holding() const {
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [](const Slot& s) { return s.hotkey.state == State::Holding; });
}

bool Engine::any_latched() const {
    return std::any_of(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.hotkey.latched; });
}

} // namespace hotkey
} // namespace point
