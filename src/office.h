// Office files of the notes folder turned into PDF by LibreOffice, for the `office_to_pdf` command and
// for previews. LibreOffice runs here and nowhere else: headless, by argument vector, with a private
// profile seeded so that macros never run and links are never updated, in a process group of its own
// that is killed whole at its deadline, and one run at a time in the whole process (two runs on one
// profile hand their work to each other, and each run costs a lot of memory).
//
// The shared confinement of an existing notes file lives here too.
#pragma once

#include "commands.h"
#include "util/process.h"
#include "util/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace office {

inline constexpr std::string_view k_outside = "That file is not inside your notes folder";
inline constexpr std::string_view k_not_office = "Tuvora only converts decks, documents and workbooks";
inline constexpr std::string_view k_no_app =
    "No application on this computer could open that file, so it could not be converted";
inline constexpr std::string_view k_no_pdf = "The converter finished but wrote no pdf";
inline constexpr std::string_view k_too_long = "The converter took too long";

// One conversion attempt may take this long before LibreOffice is killed with its group.
inline constexpr std::chrono::milliseconds k_convert_deadline{120'000};

enum class Family { Deck, Document, Workbook };
std::string_view family_debug(Family family);
// The extension without its dot, ASCII lower-cased; none when missing or not UTF-8 (".pptx" has none).
std::optional<std::string> lower_extension(const std::filesystem::path& path);
// By the extension, ASCII case ignored: ppt pptx key, doc docx pages, xls xlsx xlsm numbers.
std::optional<Family> family_of(const std::filesystem::path& path);

// The path of an existing regular file (never a symbolic link) under the canonical form of its parent
// folder, which lies inside one of `roots`; else k_outside.
util::Result<std::filesystem::path> confine_existing_file(const std::filesystem::path& path,
                                                          std::span<const std::filesystem::path> roots);
// `rel` joined to `root` when it is a notes-relative path: not empty, no NUL, not absolute, no ".." and
// no leading "." (empty and "." components inside it are dropped); else k_outside.
util::Result<std::filesystem::path> join_rel(const std::filesystem::path& root, const std::string& rel);
// An absolute source path with no "..", of a known family, confined as above.
util::Result<std::filesystem::path> confine_source(const std::filesystem::path& path,
                                                   std::span<const std::filesystem::path> roots);
// "_converted/<whole file name>.pdf" beside the source; a file name that is not UTF-8 is refused.
util::Result<std::filesystem::path> converted_path(const std::filesystem::path& source);
// Modification time in whole milliseconds since the epoch, through links; none before the epoch.
std::optional<std::uint64_t> modified_ms(const std::filesystem::path& path);

// A file: URI for an absolute path, every byte outside the unreserved set percent-encoded.
std::string file_uri(const std::filesystem::path& path);

// How LibreOffice is run: the program, the profile kept between runs, and the process runner (tests
// count runs or stand in for LibreOffice through it).
using Runner = std::function<util::Result<util::ProcessResult>(const util::ProcessSpec&)>;
struct Setup {
    std::string program = "soffice";
    std::filesystem::path shared_profile;
    Runner runner;
    std::chrono::milliseconds deadline = k_convert_deadline;
};
// The setup of the running program: the profile in the application cache folder and, in test builds
// only, the program named by TUVORA_TEST_SOFFICE.
Setup default_setup(const std::filesystem::path& app_cache);

// One LibreOffice run: the argument vector and the child's whole environment.
struct Conversion {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;
};
// soffice --headless --norestore --nolockcheck -env:UserInstallation=<profile URI> --convert-to pdf
// --outdir <out_dir> <source>, with TMPDIR and HOME in `out_dir` so nothing is left elsewhere.
Conversion conversion(const std::string& program, const std::filesystem::path& source,
                      const std::filesystem::path& out_dir, const std::filesystem::path& profile);

// Writes the settings that keep macros off and links un-updated into a profile that has none yet.
util::Result<void> seed_profile(const std::filesystem::path& profile);

// Held around every LibreOffice run of the process. A caller that also holds the preview lock takes
// that one first.
std::mutex& soffice_lock();

// Runs one conversion under the lock, its profile seeded, killed with its group at `deadline`. The
// PDF, if any, is `<out_dir>/<source stem>.pdf`.
util::Result<util::ProcessResult> run_soffice(const Conversion& conversion, const std::filesystem::path& profile,
                                              std::chrono::milliseconds deadline, const Runner& runner);

// Converts the source into `destination`: first on the shared profile, then on a throwaway one (a
// damaged or locked profile is LibreOffice's usual failure). An attempt succeeds with exit status 0
// and a non-empty PDF; both failing logs the last attempt's reason and gives k_no_app.
util::Result<void> convert_with(Family family, const std::filesystem::path& source,
                                const std::filesystem::path& destination, const Setup& setup);

// The office_to_pdf command over the given setup.
util::Result<std::string> office_to_pdf(const std::string& path, std::span<const std::filesystem::path> roots,
                                        const Setup& setup);

void register_commands(cmd::Table& table);

} // namespace office
