// The `quicklook_preview` command: a deck, document or workbook of the notes folder previewed without
// the app that made it. LibreOffice turns the file into a PDF, which becomes a preview output folder
// holding that PDF alone; the record is cached under the application cache folder.
#pragma once

#include "commands.h"
#include "office.h"
#include "quicklook/preview.h"
#include "quicklook/record.h"
#include "util/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quicklook {

inline constexpr std::string_view k_not_previewable = "Tuvora only previews decks, documents and workbooks";
inline constexpr std::string_view k_file_too_large = "That file is too large to preview";
inline constexpr std::string_view k_took_too_long = "Quick Look took too long to preview that file";
inline constexpr std::uint64_t max_file_bytes = 67'108'864;
// One LibreOffice run of a preview may take this long before it is killed with its group.
inline constexpr std::chrono::milliseconds k_run_deadline{20'000};

// The confined path of an existing regular file of a previewable kind.
util::Result<std::filesystem::path> confine_rel(const std::string& rel, std::span<const std::filesystem::path> roots);

// The runner of the running program: LibreOffice writes the file as a PDF into a private folder of the
// run folder; a non-empty PDF becomes "<stem>.qlpreview/" with Attachment1.pdf and a Preview.html
// that shows it.
Runner office_runner(const office::Setup& setup);

// The whole command after the notes folder is known (none: no notes folder).
util::Result<Preview> preview(const std::string& rel, const std::optional<std::string>& vault,
                              const std::filesystem::path& app_cache, const Runner& runner);

void register_commands(cmd::Table& table);

} // namespace quicklook
