#include "permissions.h"

#include "config.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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

// The point card reads the settings it follows at each hold (the speak and talk-back choices and the
// point actions) from the store "main" writes; it opens the store and reads keys, and writes nothing.
constexpr std::array k_point_reads = {"plugin:store|load", "plugin:store|get"};

// The program's commands and the windows that may call them. A companion window gets only what its
// page calls; keys, secrets, the account, updates and the assistant itself stay with "main", which
// holds the student's data. Commands only test builds register may be called from any window, test
// windows included.
struct CommandGrant {
    std::string_view command;
    Windows windows;
};
constexpr CommandGrant k_command_grants[] = {
    {"account_change_password", k_main}, {"account_forgot_password", k_main}, {"account_resend_code", k_main},
    {"account_reset", k_main}, {"account_reset_with_code", k_main}, {"account_set_university", k_main},
    {"account_sign_in", k_main}, {"account_sign_out", k_main}, {"account_sign_up", k_main},
    {"account_status", k_main}, {"account_verify_email", k_main},
    {"ai_key_check", k_main}, {"ai_key_clear", k_main}, {"ai_key_set", k_main}, {"ai_model_select", k_main},
    {"ai_provider_select", k_main}, {"ai_providers_status", k_main},
    // The point card asks which route answers (the hosted allowance gets no close-up).
    {"ai_route", k_main | k_point},
    {"ai_trial_request", k_main}, {"claude_key_check", k_main}, {"claude_stream", k_main},
    {"haptic", k_main}, {"help_details", k_main}, {"help_send", k_main},
    {"install_location", k_main}, {"move_to_applications", k_main}, {"update_restart", k_main},
    {"onedrive_dir", k_main}, {"recording_quit_done", k_main},
    // The defaults under the stored settings, read by every page that reads settings: "main" and the
    // point card.
    {"settings_defaults", k_main | k_point},
    {"secret_delete", k_main}, {"secret_exists", k_main}, {"secret_set", k_main},
    {"tutorial_video", k_main},
    {"audio_wav_to_m4a", k_main}, {"recording_chunk", k_main}, {"recording_chunks", k_main}, {"recording_delete", k_main},
    {"recording_sweep", k_main}, {"canvas_download", k_main}, {"canvas_request", k_main},
    {"ics_fetch", k_main}, {"refs_copy", k_main}, {"office_to_pdf", k_main}, {"quicklook_preview", k_main},
    {"vault_reveal", k_main},
    // Adding a lecture from a file is a screen of "main"; the file itself stays behind a token.
    {"speech_file_pick", k_main}, {"speech_file_transcribe", k_main}, {"speech_file_cancel", k_main},
    // Speech: the popover and the point card dictate and speak as "main" does.
    {"speech_start", k_main | k_popover | k_point}, {"speech_stop", k_main | k_popover | k_point},
    {"speech_availability", k_main | k_popover | k_point}, {"voice_speak", k_main | k_popover | k_point},
    {"voice_status", k_main | k_popover | k_point}, {"voice_sentences", k_main | k_popover | k_point},
    {"voice_unload", k_main | k_popover | k_point},
    // The voice pack is fetched and removed from the settings in "main".
    {"voice_download", k_main}, {"voice_download_cancel", k_main}, {"voice_remove", k_main},
    // The companion: the hub in "main" publishes and notifies; the popover and the orb move and
    // close themselves, read the notch's status and let go of dropped files.
    {"wemi_apply_home", k_main}, {"wemi_home_offer", k_main},
    // These four reach the popover's call so that their bodies refuse it with their own wording.
    {"wemi_notch_publish", k_main | k_popover}, {"wemi_notch_drop_take", k_main | k_popover},
    {"wemi_notify", k_main | k_popover}, {"wemi_notify_seed", k_main | k_popover},
    {"wemi_notch_status", k_main | k_popover}, {"wemi_notch_drop_forget", k_main | k_popover},
    {"wemi_popover_close", k_popover}, {"wemi_show_main", k_popover}, {"wemi_popover_toggle", k_orb},
    {"wemi_orb_drag", k_orb}, {"wemi_orb_drop", k_orb}, {"refs_fetch", k_main | k_popover},
    {"wemi_screen_status", k_main | k_popover}, {"wemi_screen_request", k_main | k_popover | k_point},
    {"wemi_screen_capture", k_main | k_popover},
    // Point-and-ask: the card drives the overlay and asks at each hold whether point-and-ask is on;
    // the settings page records and applies the chord.
    {"point_capture", k_point}, {"point_caption", k_point}, {"point_card", k_point}, {"point_end", k_point},
    {"point_face", k_point}, {"point_face_near", k_point}, {"point_clear", k_point}, {"point_marks", k_point},
    {"point_trace", k_main | k_point}, {"point_record", k_main}, {"point_apply", k_main}, {"point_status", k_main | k_point},
#ifdef TUVORA_TEST_BUILD
    {"test_byte_routes", k_any_window}, {"test_bridge_held", k_any_window}, {"test_collect_garbage", k_any_window},
    {"test_script_engine", k_any_window}, {"test_bytes", k_any_window}, {"test_caller", k_any_window},
    {"test_channel", k_any_window}, {"test_echo", k_any_window}, {"test_echo_async", k_any_window},
    {"test_emit", k_any_window}, {"test_fail", k_any_window}, {"test_hold_file", k_any_window},
    {"test_late_replies", k_any_window}, {"test_mark", k_any_window},
    {"test_noop", k_any_window}, {"test_noop_async", k_any_window}, {"test_open_window", k_any_window},
    {"test_raw_echo", k_any_window}, {"test_recording_live", k_any_window},
    {"test_served_assets", k_any_window}, {"test_slow", k_any_window},
    {"test_window", k_any_window}, {"test_close_window", k_any_window}, {"test_tray_menu", k_any_window},
    {"test_tray_shown", k_any_window}, {"test_popover_paint", k_any_window},
    {"test_notch_card", k_any_window}, {"test_notch_drop", k_any_window},
#endif
};

// Events pages send to each other, with their senders: "main" publishes the companion's snapshots,
// the companion windows send questions, intents and answers back.
struct EventGrant {
    std::string_view event;
    Windows senders;
};
constexpr EventGrant k_page_events[] = {
    {"wemi://next-up", k_main},         {"wemi://chat", k_main},           {"wemi://desk", k_main},
    {"wemi://recording", k_main},       {"wemi://appearance", k_main},     {"wemi://said", k_main},
    {"wemi://ask-next-up", k_companion}, {"wemi://question", k_companion}, {"wemi://intent", k_companion},
    {"wemi://proposal-answer", k_companion},
};

bool contains(const auto& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string lexical(const fs::path& p) { return p.lexically_normal().generic_string(); }

} // namespace

Windows window_of(std::string_view label) {
    if (label == "main")
        return k_main;
    if (label == "wemi-orb")
        return k_orb;
    if (label == "wemi-popover")
        return k_popover;
    if (label == "wemi-point")
        return k_point;
    return k_no_window;
}

bool granted(std::string_view command, std::string_view label) {
    Windows group = window_of(label);
    if (group == k_no_window)
        return false;
    if (contains(k_core_both, command))
        return true;
    if (group == k_point && contains(k_point_reads, command))
        return true;
    return group == k_main && contains(k_main_only, command);
}

const Windows* command_grant(std::string_view command) {
    for (const auto& g : k_command_grants)
        if (g.command == command)
            return &g.windows;
    return nullptr;
}

bool command_granted(std::string_view command, std::string_view label) {
    const Windows* windows = command_grant(command);
    return windows && (*windows == k_any_window || (*windows & window_of(label)) != 0);
}

std::string refusal(std::string_view command, std::string_view label) {
    return fmt::format("{} not allowed on window \"{}\"", command, label);
}

bool event_allowed(std::string_view event, std::string_view label) {
    for (const auto& e : k_page_events)
        if (e.event == event)
            return (e.senders & window_of(label)) != 0;
    return false;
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
    for (std::string_view name : k_native_files) {
        m_deny.push_back(fmt::format("{}/{}", data, name));
        m_deny.push_back(fmt::format("{}/.{}.*", data, name));
        m_deny.push_back(fmt::format("{}/{}.*.tmp", data, name));
    }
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

util::Result<void> FsScope::confine(const fs::path& real, const std::string& requested, const std::string& root) {
    auto refused = [&] { return util::err(fmt::format("forbidden path: {} leaves {}", requested, root)); };
    auto bound = resolve(root);
    if (!bound.ok())
        return refused();
    std::string folder = real.parent_path().generic_string(), r = bound->generic_string();
    if (folder == r || (folder.size() > r.size() && folder.compare(0, r.size(), r) == 0 &&
                        (r.back() == '/' || folder[r.size()] == '/')))
        return {};
    return refused();
}

FsScope::Picked FsScope::parse_picked(std::string_view text) {
    Picked out;
    auto saved = nlohmann::json::parse(text, nullptr, false);
    if (!saved.is_array()) {
        out.skipped = 1;
        return out;
    }
    for (const auto& e : saved) {
        const auto path = e.is_object() ? e.find("path") : e.end();
        const auto recursive = e.is_object() ? e.find("recursive") : e.end();
        if (!e.is_object() || path == e.end() || !path->is_string() ||
            !fs::path(path->get<std::string>()).is_absolute() ||
            (recursive != e.end() && !recursive->is_boolean())) {
            ++out.skipped;
            continue;
        }
        out.entries.emplace_back(path->get<std::string>(), recursive != e.end() && recursive->get<bool>());
    }
    return out;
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
