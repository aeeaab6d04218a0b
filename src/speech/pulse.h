// The microphone through PulseAudio (or PipeWire's PulseAudio server): the default source at its own
// rate, mono float, read in blocking 1024-frame reads on a thread of its own. There is no real-time
// callback to keep short, so the chunk writer may encode under its lock on this thread.
#pragma once

#include "speech/audio.h"

namespace speech::pulse {

std::unique_ptr<AudioSource> make_source();

} // namespace speech::pulse
