#include "permissions.h"

#include "config.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace permissions {

bool glob_match(std::string_view p, std::string_view t, bool sep) {
    // Iterative matcher with backtracking on the last star; "**" backtracks across separators.
    size_t pi = 0, ti = 0;
    size_t star_p = std::string_view::npos, star_t = 0;
    bool star_any = false;
    while (ti < t.size()) {
        if (pi < p.size()) {
            if (p.compare(pi, 2, "**") == 0) {
                // "**/" also matches zero folders.
                star_any = true;
                pi += 2;
                if (pi < p.size() && p[pi] == '/' && (pi == 2 || p[pi - 3] == '/')) {
                    star_p = pi + 1;
                    star_t = ti;
                    // Try zero folders first by skipping the slash in the pattern.
                    pi = pi + 1;
                    continue;
                }
                star_p = pi;
                star_t = ti;
                continue;
            }
            if (p[pi] == '*') {
                star_any = !sep;
                star_p = ++pi;
                star_t = ti;
                continue;
            }
            if (p[pi] == '?' ? !(sep && t[ti] == '/') : p[pi] == t[ti]) {
                ++pi;
                ++ti;
                continue;
            }
        }
        if (star_p != std::string_view::npos && (star_any || t[star_t] != '/')) {
            pi = star_p;
            ti = ++star_t;
            continue;
        }
        return false;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

namespace {

constexpr std::array k_core_both = {
    // app
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|version",
    "plugin:app|tauri_version",
    // event
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    // image
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    // menu
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup",
    "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    // path
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    // resources
    "plugin:resources|close",
    // tray
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    // webview
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme", "plugin:window|title",
};

constexpr std::array k_main_only = {
    "plugin:dialog|open", "plugin:dialog|save",
    "plugin:fs|exists", "plugin:fs|lstat", "plugin:fs|mkdir", "plugin:fs|open", "plugin:fs|read_dir",
    "plugin:fs|read_file", "plugin:fs|read_text_file", "plugin:fs|remove", "plugin:fs|rename", "plugin:fs|stat",
    "plugin:fs|unwatch", "plugin:fs|watch", "plugin:fs|write", "plugin:fs|write_file", "plugin:fs|write_text_file",
    "plugin:opener|open_url",
    "plugin:store|clear", "plugin:store|delete", "plugin:store|entries", "plugin:store|get", "plugin:store|get_store",
    "plugin:store|has", "plugin:store|keys", "plugin:store|length", "plugin:store|load", "plugin:store|reload",
    "plugin:store|reset", "plugin:store|save", "plugin:store|set", "plugin:store|values",
    "plugin:updater|check", "plugin:updater|download_and_install",
    "plugin:window|start_dragging",
};

bool contains(const auto& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string lexical(const fs::path& p) { return p.lexically_normal().generic_string(); }

} // namespace

bool granted(std::string_view command, std::string_view label) {
    bool companion = label == "wemi-orb" || label == "wemi-point" || label == "wemi-popover";
    if (label != "main" && !companion)
        return false;
    if (contains(k_core_both, command))
        return true;
    return label == "main" && contains(k_main_only, command);
}

const std::vector<std::string>& opener_patterns() {
    // The host names are configuration values: the Canvas sites of the built-in table, the
    // lecture-recording site, the AI providers' key pages, three timetable sites and a maps site, then
    // e-mail.
    static const std::vector<std::string> patterns = [] {
        std::vector<std::string> out;
        for (auto site : config::k_canvas_sites)
            out.push_back(fmt::format("https://{}/*", site));
        for (auto other : {
                 "https://echo360.net.au/*",
                 "https://console.anthropic.com/*",
                 "https://platform.claude.com/*",
                 "https://platform.openai.com/*",
                 "https://aistudio.google.com/*",
                 "https://console.x.ai/*",
                 "https://timetable.sydney.edu.au/*",
                 "https://mytimetable.uts.edu.au/*",
                 "https://mytimetable.rmit.edu.au/*",
                 "https://www.openstreetmap.org/*",
                 "mailto:*",
             })
            out.emplace_back(other);
        return out;
    }();
    return patterns;
}

bool opener_allows(std::string_view url) {
    for (const auto& p : opener_patterns())
        if (glob_match(p, url, false))
            return true;
    return false;
}

FsScope::FsScope(fs::path app_data, fs::path app_config, fs::path documents) {
    // Folders are compared by their real paths, since requested paths are resolved before matching.
    auto real = [](const fs::path& p) {
        auto r = resolve(p.string());
        return r.ok() ? r->generic_string() : lexical(p);
    };
    std::string data = real(app_data), config = real(app_config), docs = real(documents / "Tuvora");
    m_allow = {data, data + "/**", config, config + "/**", docs, docs + "/**"};
    m_deny = {data + "/calendar-hosts.json", data + "/wemi.json", data + "/wemi-capture-*.png",
              data + "/machine.json",
              // Native state that holds or guards secrets: the account session and the AI choices.
              data + "/" + k_account_file, data + "/ai.json"};
}

util::Result<fs::path> FsScope::resolve(const std::string& path) {
    fs::path p(path);
    if (!p.is_absolute())
        return util::err(fmt::format("path {} is not absolute", path));
    p = p.lexically_normal();
    // Find the deepest existing ancestor, resolve it, and append the rest as plain names.
    fs::path existing = p;
    std::vector<fs::path> rest;
    std::error_code ec;
    while (!fs::exists(fs::symlink_status(existing, ec)) && existing.has_relative_path()) {
        rest.push_back(existing.filename());
        existing = existing.parent_path();
    }
    fs::path real = fs::canonical(existing, ec);
    if (ec) {
        // A dangling symbolic link: resolve its target lexically so that the scope test sees where it points.
        return util::err(fmt::format("path {} cannot be resolved", path));
    }
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (*it == "." || *it == ".." || it->empty())
            return util::err(fmt::format("path {} cannot be resolved", path));
        real /= *it;
    }
    return real;
}

util::Result<fs::path> FsScope::check(const std::string& path) const {
    auto real = resolve(path);
    if (!real.ok())
        return util::err(fmt::format("forbidden path: {}", path));
    std::string r = real->generic_string();
    for (const auto& d : m_deny)
        if (glob_match(d, r, true))
            return util::err(fmt::format("forbidden path: {}", path));
    for (const auto& a : m_allow)
        if (glob_match(a, r, true))
            return *real;
    bool added = m_added.with([&](const auto& list) {
        for (const auto& [root, recursive] : list) {
            if (r == root)
                return true;
            if (recursive && r.size() > root.size() && r.compare(0, root.size(), root) == 0 &&
                (root.back() == '/' || r[root.size()] == '/'))
                return true;
        }
        return false;
    });
    if (added)
        return *real;
    return util::err(fmt::format("forbidden path: {}", path));
}

util::Result<fs::path> FsScope::check_move(const std::string& path) const {
    auto real = TRY(check(path));
    // Denied entries are whole folders' children (a wildcard only in the last name), so one lies
    // inside the path exactly when the entry begins with the path and a separator.
    std::string prefix = real.generic_string();
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    for (const auto& d : m_deny)
        if (d.compare(0, prefix.size(), prefix) == 0)
            return util::err(fmt::format("forbidden path: {}", path));
    return real;
}

bool FsScope::add(const fs::path& path, bool recursive) {
    auto real = resolve(path.string());
    if (!real.ok())
        return false;
    std::string r = real->generic_string();
    return m_added.with([&](auto& list) {
        for (auto& [root, rec] : list)
            if (root == r) {
                bool grew = recursive && !rec;
                rec = rec || recursive;
                return grew;
            }
        list.emplace_back(r, recursive);
        return true;
    });
}

std::vector<std::pair<std::string, bool>> FsScope::additions() const {
    return m_added.with([](const auto& list) { return list; });
}

} // namespace permissions
