// Recognition on the device with pocketsphinx and its US English model. One decoder per session,
// loaded on the session's decoding thread (about a second) and reused across tasks; each task is one
// utterance, decoded in the order the tasks were started. Words come lower case, without punctuation.
#pragma once

#include "speech/recognizer.h"

#include <filesystem>

namespace speech::sphinx {

// The one locale the model serves.
inline constexpr const char* k_locale = "en-US";

// The installed model, unless a test build names another folder in TUVORA_TEST_SPEECH_MODEL.
std::filesystem::path model_folder();

// True when `folder` holds the acoustic model, the language model and the dictionary.
bool model_present(const std::filesystem::path& folder);

std::shared_ptr<Engine> make_engine(std::filesystem::path folder);

} // namespace speech::sphinx
