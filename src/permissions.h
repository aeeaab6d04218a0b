// Which window may call which command and send which event, the URL opener's allow list and the
// file-system scope. The grants are data; the shell consults them before any command runs, so a page
// in a companion window cannot reach what only the main window needs (keys, the account, updates).
#pragma once

#include "util/locked.h"
#include "util/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace permissions {

// Glob matching: "**" is any depth of folders, "*" and "?" stay inside one component when
// `separator_sensitive` (file paths) and match anything when not (URL patterns).
bool glob_match(std::string_view pattern, std::string_view text, bool separator_sensitive);

// The windows a grant names, as flags: "main", and the companion's "wemi-orb", "wemi-popover" and
// "wemi-point". Any other label belongs to no group and is granted nothing.
using Windows = unsigned;
inline constexpr Windows k_no_window = 0;
inline constexpr Windows k_main = 1u << 0;
inline constexpr Windows k_orb = 1u << 1;
inline constexpr Windows k_popover = 1u << 2;
inline constexpr Windows k_point = 1u << 3;
inline constexpr Windows k_companion = k_orb | k_popover | k_point;
inline constexpr Windows k_every_window = k_main | k_companion;
// Any window at all, whatever its label: only for commands that test builds alone register.
inline constexpr Windows k_any_window = ~0u;
// The group of the window labelled `label`, or no group.
Windows window_of(std::string_view label);

// True when `command` ("plugin:fs|read_file") is granted to the window labelled `label`.
bool granted(std::string_view command, std::string_view label);

// The program's own commands: the windows each may be called from, or null for a name the table does
// not hold (which no window may call).
const Windows* command_grant(std::string_view command);
bool command_granted(std::string_view command, std::string_view label);
// The refusal of a command outside the grants, the same for plug-ins and the program's commands.
std::string refusal(std::string_view command, std::string_view label);

// Events a page may send to other windows, each only from the windows that the table names. Every
// other name, the events only native code sends included ("recording://quit", "ai-trial-usage",
// "wemi://home"), is refused.
bool event_allowed(std::string_view event, std::string_view label);

// The opener's allow list (in order) and its test.
const std::vector<std::string>& opener_patterns();
bool opener_allows(std::string_view url);

// The account session file, which the account code owns; named here so that the file scope can deny it.
inline constexpr const char* k_account_file = "account.json";
// The list of folders and files the student picked in a dialog, kept for the next start.
inline constexpr const char* k_picked_file = ".persisted-scope.json";
// Native state in the data folder that no page may read or write: the picked-folder list (a page that
// could write it would grant itself any folder at the next start), the account session, the AI
// choices, the machine identity, the companion's state and the calendar hosts. Their temporary names
// (".NAME.XXXXXX" while a whole write is under way, "NAME.*.tmp") are denied with them.
inline constexpr std::string_view k_native_files[] = {k_picked_file,     k_account_file, "ai.json",
                                                       "machine.json",    "wemi.json",    "calendar-hosts.json",
                                                       "wemi-capture-*.png"};

// The file-system scope: fixed allow and deny patterns over the data, configuration and documents
// folders, plus folders and files the student picked in a dialog. Every test runs on the resolved
// real path, so ".." and symbolic links cannot reach a denied or outside file.
class FsScope {
  public:
    FsScope(std::filesystem::path app_data, std::filesystem::path app_config, std::filesystem::path documents);

    // The resolved path when `path` may be reached, else the refusal text.
    util::Result<std::filesystem::path> check(const std::string& path) const;

    // As `check`, for a folder-level operation (move, recursive remove, copy): also refused when a
    // denied file lies inside the path, since the operation would carry it off or destroy it.
    util::Result<std::filesystem::path> check_move(const std::string& path) const;

    // Refuses `real` (a path `check` answered for `requested`) when its resolved folder is not `root`
    // resolved or inside it. Links inside the file scope may lead from one allowed folder into another
    // (a linked sub-folder of the notes into the data folder); a caller working in one folder names it
    // so that nothing outside that folder is written, moved or removed.
    static util::Result<void> confine(const std::filesystem::path& real, const std::string& requested,
                                      const std::string& root);

    // Reads the saved picked-folder list strictly: entries that are not an object with an absolute
    // string `path` and, when present, a boolean `recursive` are skipped and counted. A text that is
    // not a JSON array yields nothing and counts as one skip.
    struct Picked {
        std::vector<std::pair<std::string, bool>> entries;
        std::size_t skipped = 0;
    };
    static Picked parse_picked(std::string_view text);

    // A picked file, or a picked folder with everything inside it; answers whether it was new.
    bool add(const std::filesystem::path& path, bool recursive);
    std::vector<std::pair<std::string, bool>> additions() const;

    // Resolves `path` to an absolute real path: existing parts through the file system, the missing
    // rest lexically (no "." or ".." allowed there).
    static util::Result<std::filesystem::path> resolve(const std::string& path);

  private:
    std::vector<std::string> m_allow;
    std::vector<std::string> m_deny;
    util::Locked<std::vector<std::pair<std::string, bool>>> m_added; // (real path, recursive)
};

} // namespace permissions
