// The voice commands: the pack's status, download and removal, the sentences of a text, and speech
// from the voice engine kept in one process-wide slot. All syntheses, loads and drops take the slot's
// lock, so at most one synthesis runs at a time.
#pragma once

#include "commands.h"
#include "util/result.h"
#include "voice/engine.h"

#include <filesystem>
#include <mutex>
#include <optional>

class App;

namespace voice {

inline constexpr std::size_t k_max_speak_chars = 2000;
inline constexpr int k_sample_rate = 24000;

// The engine slot. `broken` is set for the rest of the process when a holder failed abnormally.
struct EngineSlot {
    std::mutex mutex;
    std::optional<engine::Engine> engine;
    bool broken = false;
};
EngineSlot& ENGINE();

// The application data folder, or "Couldn't find Tuvora's data folder ({})".
util::Result<std::filesystem::path> app_data(App& app);

// VoiceStatus for that folder.
cmd::Json status_of(const std::filesystem::path& app_data);

// voice_status, voice_speak, voice_sentences, voice_unload, voice_download and voice_remove (the
// cancel is answered by the dispatcher itself).
void register_commands(cmd::Table& table);

} // namespace voice
