// Fresh previews and their disk cache: the runs of the previewer into run folders, the choice of the
// most typical of several runs (a converter's output can differ from run to run), and the cache of
// finished records keyed by the file's path, modification time and size.
#pragma once

#include "quicklook/digest.h"
#include "quicklook/record.h"
#include "util/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quicklook {

inline constexpr std::uint32_t k_cache_version = 2;
inline constexpr std::size_t k_cache_keep = 48;
// Outputs larger than this are not run again.
inline constexpr std::uint64_t k_rerun_bytes_limit = 100'663'296;

// Writes one preview output folder (a directory "<name>.qlpreview" with Preview.html) into the given
// run folder, or gives an error sentence. A run that leaves no output folder is not an error here.
using Runner = std::function<util::Result<void>(const std::filesystem::path& run_folder,
                                                const std::filesystem::path& file)>;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

using Fingerprints = std::vector<Digest>;

util::Result<std::filesystem::path> run_dir(const std::filesystem::path& entry, unsigned n);
std::optional<std::filesystem::path> find_preview_dir(const std::filesystem::path& run_folder);
std::uint64_t dir_bytes(const std::filesystem::path& folder);
// The normalised Preview.html cut at each slide, each chunk digested; none when it cannot be read.
std::optional<Fingerprints> fingerprints(const std::filesystem::path& output_folder);
// The PDF bytes without their /CreationDate, /ModDate and /ID values, and without LibreOffice's
// /DocChecksum, which digests them.
std::string strip_pdf_dates(std::string_view bytes);
std::size_t most_typical(const std::vector<Fingerprints>& lists);

// Up to five runs within a time budget, stopping early at two identical ones; gives the output
// folder of the most typical run.
util::Result<std::filesystem::path> typical_run(const std::filesystem::path& entry, const std::filesystem::path& file,
                                                const Runner& runner, const Clock& clock = {});

// Nanoseconds since the epoch need more than 64 bits for far dates.
__extension__ typedef unsigned __int128 Nanos;
// Nanoseconds since the epoch of a modification time; 0 before the epoch.
Nanos nanos_since_epoch(std::int64_t seconds, std::int64_t nanoseconds);
// SHA-256 of "v2|<path>|<modified ns>|<size>" in lower-case hex.
std::string cache_key(const std::filesystem::path& path, Nanos modified_ns, std::uint64_t size);
// Removes all but the `keep` newest key-named entries; anything else in the root is never touched.
void prune(const std::filesystem::path& root, std::size_t keep);

// Held by every cached preview call, hits included: one rendering at a time in the process.
std::mutex& rendering_lock();

util::Result<Preview> preview_cached(const std::filesystem::path& cache_root, const std::string& key,
                                     const std::filesystem::path& file, const Runner& runner, const Clock& clock = {});

} // namespace quicklook
