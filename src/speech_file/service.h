// The file transcription commands: speech_file_pick (the open dialog, answering a token for the chosen
// file), speech_file_transcribe (one run at a time) and speech_file_cancel.
#pragma once

#include "commands.h"
#include "speech_file.h"
#include "speech_file/run.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class App;

namespace speech_file {

// The open dialog's wording and filter.
cmd::Json dialog_options();

struct Service {
    Chosen chosen;
    std::atomic<bool> busy{false};
    std::atomic<bool> cancel{false};
    // Shows the open dialog with `options` over window `caller` (the shell runs it on the main
    // thread): the chosen path, none when the dialog was closed; "unknown" when no dialog can be shown.
    std::function<util::Result<std::optional<std::filesystem::path>>(App&, const std::string& caller, const cmd::Json& options)> choose;
    // The recogniser of the first candidate locale one serves, with that locale; none when none does.
    std::function<std::optional<std::pair<std::string, std::unique_ptr<Recogniser>>>(const std::vector<std::string>& locales)> recogniser;
    std::function<util::Result<std::filesystem::path>(App&)> recordings_root;
    std::function<std::uint64_t()> now;
    Timing timing;
};

// A service over the program's recogniser (pocketsphinx), recordings folder and clock; its dialog is
// installed by the shell once it exists.
std::shared_ptr<Service> program_service();

void register_commands(cmd::Table& table, std::shared_ptr<Service> service);

} // namespace speech_file
