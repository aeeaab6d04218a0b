// Recognition on the device with pocketsphinx and its US English model. One decoder per session,
// loaded on the session's decoding thread (about a second) and reused across tasks; each task is one
// utterance, decoded in the order the tasks were started. Words come lower case, without punctuation.
#pragma once

#include "speech/recognizer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace speech::sphinx {

// The one locale the model serves.
inline constexpr const char* k_locale = "en-US";

// The installed model, unless a test build names another folder in TUVORA_TEST_SPEECH_MODEL.
std::filesystem::path model_folder();

// True when `folder` holds the acoustic model, the language model and the dictionary.
bool model_present(const std::filesystem::path& folder);

std::shared_ptr<Engine> make_engine(std::filesystem::path folder);

// The rate `WordDecoder` takes.
inline constexpr int k_decoder_rate = 16000;

// One recognised word, in seconds from the start of the decoded audio.
struct TimedWord {
    std::string text;
    double start = 0;
    double end = 0;
};

// Whole stretches of a recording decoded to timed words. Unlike the live recogniser it keeps silent
// frames, so a word's frames still match the audio's own time; fillers and noises are left out.
class WordDecoder {
  public:
    // Loads the model (about a second); an error when it is missing or refused.
    static util::Result<std::unique_ptr<WordDecoder>> open(const std::filesystem::path& folder);
    ~WordDecoder();
    WordDecoder(const WordDecoder&) = delete;
    WordDecoder& operator=(const WordDecoder&) = delete;

    // Decodes 16 kHz samples as one utterance. `stop` is asked between pieces of about a second;
    // once it answers true the utterance is dropped and nothing is answered.
    std::optional<std::vector<TimedWord>> decode(const std::vector<std::int16_t>& pcm, const std::function<bool()>& stop);

  private:
    explicit WordDecoder(void* decoder) : m_decoder(decoder) {}
    void* m_decoder;
};

} // namespace speech::sphinx
