// Which window may call which plug-in command, the URL opener's allow list and the file-system scope.
// The grants are data; the shell consults them before any plug-in command runs. The program's own
// commands carry no grants: every window may call them, and the few that serve one window check the
// caller themselves.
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

enum class Group { Main, Companion };

// True when `command` ("plugin:fs|read_file") is granted to the window labelled `label`.
bool granted(std::string_view command, std::string_view label);

// The opener's allow list (in order) and its test.
const std::vector<std::string>& opener_patterns();
bool opener_allows(std::string_view url);

// The account session file, which the account code owns; named here so that the file scope can deny it.
inline constexpr const char* k_account_file = "account.json";

// The file-system scope: fixed allow and deny patterns over the data, configuration and documents
// folders, plus folders and files the student picked in a dialog. Every test runs on the resolved
// real path, so ".." and symbolic links cannot reach a denied or outside file.
class FsScope {
  public:
    FsScope(std::filesystem::path app_data, std::filesystem::path app_config, std::filesystem::path documents);

    // The resolved path when `path` may be reached, else the refusal text.
    util::Result<std::filesystem::path> check(const std::string& path) const;

    // As `check`, for a path that is to be moved: also refused when a denied file lies inside it,
    // since moving its folder would carry the file out of the deny list's reach.
    util::Result<std::filesystem::path> check_move(const std::string& path) const;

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
