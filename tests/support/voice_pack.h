// The small voice pack of tests/support/make_voice_pack.py, written into a folder at test time: the
// real layout, inputs and output, with a model that echoes its inputs and then a short tone.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Writes the pack into `folder` and answers its manifest (local path to size and sha256).
inline nlohmann::json make_voice_pack(const std::filesystem::path& folder, std::size_t lexicon_bytes = 0) {
    const std::string command = std::string("/usr/bin/python3 ") + TUVORA_SOURCE_DIR +
                                "/tests/support/make_voice_pack.py '" + folder.string() + "' --lexicon-bytes " +
                                std::to_string(lexicon_bytes);
    if (std::system(command.c_str()) != 0)
        std::abort();
    std::ifstream in(folder / "manifest.json");
    return nlohmann::json::parse(in);
}
