/*
 * Turns a raw platform sample into an engine sample and runs one round of reading and ticking.
 */
#include "point/input.h"

namespace point {

Input input_from(const RawSample& raw, std::uint64_t now, bool clicks_spoil) {
    Input in;
    in.now = now;
    in.cmd = raw.keys.has(KeySet::Cmd);
    in.opt = raw.keys.has(KeySet::Opt);
    in.ctrl = raw.keys.has(KeySet::Ctrl);
    in.shift = raw.keys.has(KeySet::Shift);
    in.fn = raw.keys.has(KeySet::Fn);
    in.middle = raw.keys.has(KeySet::Middle);
    in.back = raw.keys.has(KeySet::Back);
    in.forward = raw.keys.has(KeySet::Forward);
    in.escape = raw.escape;
    // An age of 0 puts the key-down at `now`, so the engine sees typing on each new sample while
    // the button stays down.
    if (clicks_spoil && (raw.left || raw.right))
        in.last_key_ago = 0;
    else
        in.last_key_ago = raw.last_key_ago;
    return in;
}

std::vector<hotkey::Fired> sample_and_tick(hotkey::Engine& engine, InputSource& source, std::uint64_t now) {
    bool active = engine.any_holding() || engine.any_latched();
    Input in = source.read_input(now, !active);
    return engine.tick(in);
}

} // namespace point
