// The tutorial video, "How to use Tuvora". It is not carried inside the program: the first time it is
// wanted it is downloaded from the maker's site, checked against the size and SHA-256 digest of this
// release and kept in the application data folder; every later call answers the kept file. Only one
// read, download or replacement of the kept file runs at a time in the whole process.
#pragma once

#include "commands.h"
#include "net.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class App;

namespace tutorial {

inline constexpr std::uint64_t k_max_size = 62914560;    // 60 MiB
inline constexpr std::uint64_t k_progress_step = 262144; // 256 KiB between progress messages
inline constexpr int k_max_redirects = 3;
inline constexpr auto k_read_timeout = std::chrono::seconds(30);

// The video of one release: where it is published and what it must be.
struct Release {
    std::string url;
    std::string host; // the maker's site; every address on the way must be on it
    std::string file; // its name in the "tutorial" folder
    std::uint64_t size = 0;
    std::string sha256; // lower-case hex
};
Release built_in();

// The release and the client's test options.
struct Source {
    Release release;
    net::Options net;
};
Source default_source();

std::string hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// Nothing when `url` may be fetched: https, no user name or password, no port other than 443, and the
// site's host (ASCII case ignored). Otherwise the refusal text.
std::optional<std::string> url_ok(std::string_view url, std::string_view host);
std::optional<std::string> url_ok(std::string_view url);

// The file's bytes when it is the expected video. A file of the wrong size or digest is deleted.
std::optional<cmd::Bytes> read_cached(const std::filesystem::path& path, const Release& release);

// The command body: the verified video's bytes, downloading it first when needed, with progress
// messages on `channel`.
util::Result<cmd::Bytes> video(App& app, const Source& source, const cmd::ChannelPtr& channel);

// tutorial_video.
void register_commands(cmd::Table& table, Source source = default_source());

} // namespace tutorial
