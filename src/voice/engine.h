// The voice engine: normalised text to 24 kHz mono samples. The phonemiser gives the phonemes, the
// token table their ids, the chosen voice a style row, and the voice model (onnxruntime, on the
// processor) the samples. One engine lives in the voice commands' slot; it is not thread-safe and is
// only used under that slot's lock.
#pragma once

#include "util/bytes.h"
#include "util/result.h"
#include "voice/g2p.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace voice::engine {

inline constexpr std::size_t k_max_ids = 508;       // with the two padding ids, the 510 style rows
inline constexpr std::size_t k_style_width = 256;
inline constexpr std::size_t k_min_style_values = 130560; // 510 rows

// The intra-op thread count: the processors this process may use, 2 to 8; 4 when unknown.
int thread_count();

class Engine {
  public:
    // Builds the model session from the pack under the application data folder.
    static util::Result<Engine> load(const std::filesystem::path& app_data);
    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;
    ~Engine();

    util::Result<std::vector<float>> speak(std::string_view text, std::string_view voice, float speed);
    // A voice's style matrix as stored in its file.
    util::Result<std::vector<float>> read_voice(std::string_view id) const;
    // The persona's matrix, blended from three stock voices.
    util::Result<std::vector<float>> style() const;

  private:
    struct Session;
    Engine() = default;
    std::filesystem::path m_pack;
    std::unique_ptr<Session> m_session;
    std::optional<g2p::Phonemiser> m_american;
    std::optional<g2p::Phonemiser> m_british;
    std::unordered_map<std::string, std::vector<float>> m_voices;
};

// Samples as little-endian 32-bit floats, in order.
util::Bytes to_bytes(const std::vector<float>& samples);

} // namespace voice::engine
