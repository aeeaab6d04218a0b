// Where Tuvora keeps its files, from the XDG base-directory rules:
//   data     $XDG_DATA_HOME/com.marvosten.tuvora    (default ~/.local/share/...)
//   config   $XDG_CONFIG_HOME/com.marvosten.tuvora  (default ~/.config/...)
//   cache    $XDG_CACHE_HOME/com.marvosten.tuvora   (default ~/.cache/...)
//   logs     <data>/logs
// An XDG variable that is unset, empty or not absolute falls back to its default. The widget program
// applies the same rule to find the widget feed.
#pragma once

#include <filesystem>
#include <optional>

inline constexpr const char* k_app_identifier = "com.marvosten.tuvora";

struct Paths {
    std::filesystem::path home;
    std::filesystem::path app_data;
    std::filesystem::path app_config;
    std::filesystem::path app_cache;
    std::filesystem::path app_log;
    // The XDG documents folder, else ~/Documents; absent only without a home folder.
    std::optional<std::filesystem::path> documents;

    // Reads the environment (HOME, XDG_*_HOME, the user-dirs file) once per call.
    static Paths from_environment();
};
