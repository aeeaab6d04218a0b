// Showing a notes file in the file manager, or opening it with its default app, for the `vault_reveal`
// command. Open runs `gio open`; Reveal asks the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) and, when no file manager owns that name, opens the file's
// folder with `gio open` instead.
#pragma once

#include "commands.h"
#include "util/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reveal {

inline constexpr std::string_view k_bad_action = "Tuvora can show a file in Files or open it, and nothing else";
inline constexpr std::string_view k_no_app = "This computer has no app that opens that file";
inline constexpr std::string_view k_no_answer = "Files did not answer, so nothing was opened";
inline constexpr std::string_view k_not_openable =
    "Tuvora only opens documents, sheets, decks, pictures and text from here";

inline constexpr std::chrono::milliseconds k_deadline{10'000};

enum class Action { Reveal, Open };
std::string_view action_debug(Action action);
// Exactly "reveal" or "open".
std::optional<Action> parse_action(std::string_view text);

// The absolute, confined path of an existing regular file of the notes folder; for Open the kind of
// file is checked too.
util::Result<std::filesystem::path> confine_rel(const std::string& rel, bool check_kind,
                                                std::span<const std::filesystem::path> roots);

// `gio open -- <path>`: the "--" keeps a name that begins with a hyphen from being read as an option.
std::vector<std::string> open_args(const std::filesystem::path& path);

// Runs the program to its end or to the deadline; exit status 0 is success. At the deadline only the
// program itself is killed, never what it launched.
util::Result<void> run_checked(const std::string& program, const std::vector<std::string>& args,
                               std::chrono::milliseconds deadline);

// How a file is shown in the file manager; tests and the command share the one path.
enum class ShowOutcome { Shown, NoFileManager };
// Calls ShowItems([file URI], "") on the session bus when the name has an owner. A time-out is
// k_no_answer; no owner (or no session bus) gives NoFileManager.
util::Result<ShowOutcome> show_in_file_manager(const std::filesystem::path& file, std::chrono::milliseconds deadline);

// The whole command after the notes folder is known (none: no notes folder).
util::Result<void> reveal_or_open(const std::string& rel, const std::string& action,
                                  const std::optional<std::string>& vault);

void register_commands(cmd::Table& table);

} // namespace reveal
