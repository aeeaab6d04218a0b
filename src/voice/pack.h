// The voice pack: the voice model, five stock voices and four lexicons in one folder under the
// application data folder. Says whether the pack is complete, downloads what is missing (every address
// on a fixed host list, redirects followed by hand, sizes capped, every file checked against its
// SHA-256 before it is kept), reports progress, stops on request and removes the folder.
#pragma once

#include "commands.h"
#include "net.h"
#include "net/url.h"
#include "util/result.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voice::pack {

inline constexpr std::uint64_t k_total = 340743432;         // the whole pack, lexicons at their nominal size
inline constexpr std::uint64_t k_lexicon_nominal = 3150000; // a lexicon's share of the total
inline constexpr std::uint64_t k_unfixed_limit = 33554432;  // 32 MiB: the cap of a file without a fixed size
inline constexpr std::uint64_t k_progress_gap = 262143;     // an event once more than this arrived since the last
inline constexpr int k_max_redirects = 3;

enum class Source { Model, Lexicon };

struct PackFile {
    std::string local;  // inside the pack folder
    std::string remote; // under the source's base address
    std::string sha256; // lower-case hex; empty matches nothing
    std::uint64_t size = 0; // 0: not fixed
    Source source = Source::Model;
};

// The files, where they come from and which hosts may serve them.
struct Table {
    std::vector<PackFile> files;
    std::string model_base;
    std::string lexicon_base;
    std::string model_host;
    std::string file_server_domain; // any host under it
    std::string lexicon_host;
    net::Options net;
};
// The published pack. A test build may replace sizes and digests from the JSON file named by
// TUVORA_TEST_VOICE_PACK ({"model.onnx": {"size": N, "sha256": "..."}, ...}).
const Table& built_in();

// Set by voice_download_cancel; cleared when a download starts.
extern std::atomic<bool> CANCEL;

std::filesystem::path folder(const std::filesystem::path& app_data);
// The path a row is written to while it downloads: its extension followed by ".part".
std::filesystem::path part_path(const std::filesystem::path& final_path);

// Every file present as a regular file, fixed sizes exact. Digests are not checked here.
bool ready(const std::filesystem::path& app_data, const Table& table = built_in());
bool is_voice(std::string_view id);
// Nothing when the download may go to `url`, else the refusal.
std::optional<std::string> url_ok(const net::UrlParts& url, const Table& table = built_in());

// Fetches every missing file, sending progress and done on `channel`. A second call while one runs
// joins it: it receives the running download's further events and its outcome, so two pages never
// write the same part files at once.
util::Result<void> download(const std::filesystem::path& app_data, const cmd::ChannelPtr& channel,
                            const Table& table = built_in());

// How many callers the running download reports to (0 when none runs).
std::size_t waiting();

// Deletes the pack folder; a folder that is not there counts as removed.
util::Result<void> remove(const std::filesystem::path& app_data);

} // namespace voice::pack
