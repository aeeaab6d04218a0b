// The spoken fixture (tests/support/spoken-fixture) made into a temporary folder, and the content
// words of its sentences.
#pragma once

#include "util/process.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

inline util::Result<std::filesystem::path> spoken_fixture(const std::filesystem::path& folder, int rate) {
    const auto file = folder / ("spoken-" + std::to_string(rate) + ".wav");
    util::ProcessSpec spec;
    spec.argv = {"bash", TUVORA_SOURCE_DIR "/tests/support/spoken-fixture", file.string(), std::to_string(rate)};
    spec.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TMPDIR=" + folder.string()};
    spec.deadline = std::chrono::seconds(60);
    auto run = TRY(util::run_process(spec));
    if (!run.succeeded())
        return util::err("spoken-fixture failed: " + run.err);
    return file;
}

// The words of the fixture's sentences that carry meaning (not "the", "is", "we" and the like).
inline std::set<std::string> content_words() {
    static const std::set<std::string> small = {"the", "is", "we", "will", "very", "a", "please"};
    std::ifstream in(TUVORA_SOURCE_DIR "/tests/fixtures/speech/sentences.txt");
    std::set<std::string> out;
    std::string word;
    while (in >> word)
        if (!small.count(word))
            out.insert(word);
    return out;
}

// How many of `words` occur as whole words in `text`.
inline std::size_t words_found(const std::set<std::string>& words, const std::string& text) {
    std::istringstream in(text);
    std::set<std::string> seen;
    std::string w;
    while (in >> w)
        if (words.count(w))
            seen.insert(w);
    return seen.size();
}
