// Small helpers shared by the point-and-ask suites: key sets and chords written as "opt+cmd", and fired
// events written as "ask:Start".
#pragma once

#include "point/hotkey.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace point_test {

// Splits the text at '+' and ORs in one bit per word. Empty pieces are skipped, so "" gives the
// empty set and "opt++cmd" equals "opt+cmd". Words must match exactly, with no trimming or case
// folding; an unknown word throws, so a typo stops the test instead of yielding a smaller set.
inline point::KeySet key_set(const std::string& text) {
    std::uint8_t bits = 0;
    std::istringstream in(text);
    std::string word;
    while (std::getline(in, word, '+')) {
        if (word.empty())
            continue;
        if (word == "cmd")
            bits |= point::KeySet::Cmd;
        else if (word == "opt")
            bits |= point::KeySet::Opt;
        else if (word == "ctrl")
            bits |= point::KeySet::Ctrl;
        else if (word == "shift")
            bits |= point::KeySet::Shift;
        else if (word == "fn")
            bits |= point::KeySet::Fn;
        else if (word == "middle")
            bits |= point::KeySet::Middle;
        else if (word == "back")
            bits |= point::KeySet::Back;
        else if (word == "forward")
            bits |= point::KeySet::Forward;
        else
            throw std::invalid_argument("unknown key word " + word);
    }
    return point::KeySet{bits};
}

// A chord holds one button while a key set may hold several, so the first of middle, back and
// forward wins: "back+forward" gives Back. With no button word, c.button keeps the value a new
// Chord has.
inline point::Chord chord(const std::string& text) {
    point::KeySet k = key_set(text);
    point::Chord c;
    c.cmd = k.has(point::KeySet::Cmd);
    c.opt = k.has(point::KeySet::Opt);
    c.ctrl = k.has(point::KeySet::Ctrl);
    c.shift = k.has(point::KeySet::Shift);
    c.fn = k.has(point::KeySet::Fn);
    if (k.has(point::KeySet::Middle))
        c.button = point::Chord::Middle;
    else if (k.has(point::KeySet::Back))
        c.button = point::Chord::Back;
    else if (k.has(point::KeySet::Forward))
        c.button = point::Chord::Forward;
    return c;
}

// Unlike a chord, an input carries the three mouse buttons as separate flags, so "middle+back"
// sets both.
inline point::Input input(std::uint64_t now, const std::string& keys) {
    point::KeySet k = key_set(keys);
    point::Input in;
    in.now = now;
    in.cmd = k.has(point::KeySet::Cmd);
    in.opt = k.has(point::KeySet::Opt);
    in.ctrl = k.has(point::KeySet::Ctrl);
    in.shift = k.has(point::KeySet::Shift);
    in.fn = k.has(point::KeySet::Fn);
    in.middle = k.has(point::KeySet::Middle);
    in.back = k.has(point::KeySet::Back);
    in.forward = k.has(point::KeySet::Forward);
    return in;
}

inline const char* event_name(point::hotkey::Event e) {
    switch (e) {
    case point::hotkey::Event::Start:
        return "Start";
    case point::hotkey::Event::End:
        return "End";
    case point::hotkey::Event::Cancel:
        return "Cancel";
    case point::hotkey::Event::LatchOn:
        return "LatchOn";
    case point::hotkey::Event::LatchOff:
        return "LatchOff";
    }
    // Reached only by a value that matches no case.
    return "?";
}

// Keeps firing order with one space between entries, such as "ask:Start ask:End"; an empty list
// gives "", which a test can compare directly.
inline std::string fired_text(const std::vector<point::hotkey::Fired>& fired) {
    std::string out;
    for (const auto& f : fired) {
        if (!out.empty())
            out += ' ';
        out += f.action + ":" + event_name(f.kind);
    }
    return out;
}

} // namespace point_test
