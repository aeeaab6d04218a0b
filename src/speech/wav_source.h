// A stand-in microphone for test builds: a 16-bit mono WAV file delivered in 1024-frame buffers at
// the pace of real time, then silence until stopped.
#pragma once

#include "speech/audio.h"

#include <filesystem>

namespace speech {

std::unique_ptr<AudioSource> make_wav_source(std::filesystem::path file);

} // namespace speech
