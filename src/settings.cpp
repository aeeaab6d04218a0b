#include "settings.h"

#include "util/files.h"
#include "util/text.h"
#include "app.h"


#include <fmt/format.h>


namespace settings {
namespace {

// The most of settings.json that is read; real settings are a few kilobytes.
constexpr std::size_t k_settings_cap = 16u << 20;

using Field = std::string Settings::*;

struct Key {
    std::string_view name;
    Field field; // null for vaultPath, which is optional
    std::string_view fallback;
};

// The table behind k_keys: where each key lives in the record and its constant default.
const std::array<Key, 24>& key_table() {
    static const std::string canvas_site = fmt::format("https://{}", k_default_canvas_host);
    static const std::array<Key, 24> table = {{
        {"vaultPath", nullptr, ""},
        {"vaultInclude", &Settings::vault_include, ""},
        {"canvasBaseUrl", &Settings::canvas_base_url, canvas_site},
        {"quickModel", &Settings::quick_model, "claude-sonnet-5"},
        {"deepModel", &Settings::deep_model, "claude-opus-5"},
        {"floatingOrb", &Settings::floating_orb, "on"},
        {"wemiLook", &Settings::wemi_look, "ring"},
        {"wemiAccent", &Settings::wemi_accent, "navy"},
        {"wemiNotify", &Settings::wemi_notify, "on"},
        {"wemiQuietFrom", &Settings::wemi_quiet_from, "22:00"},
        {"wemiQuietTo", &Settings::wemi_quiet_to, "07:00"},
        {"wemiCitation", &Settings::wemi_citation, "apa"},
        {"wemiHome", &Settings::wemi_home, "auto"},
        {"wemiNoNotch", &Settings::wemi_no_notch, "orb"},
        {"wemiPeek", &Settings::wemi_peek, "hover"},
        {"wemiSneak", &Settings::wemi_sneak, "on"},
        {"canvasTokenExpires", &Settings::canvas_token_expires, ""},
        {"macWidgets", &Settings::mac_widgets, "on"},
        {"recordingAudioDays", &Settings::recording_audio_days, "14"},
        {"wemiPoint", &Settings::wemi_point, "on"},
        {"wemiPointChord", &Settings::wemi_point_chord, "cmd-opt"},
        {"wemiPointSpeak", &Settings::wemi_point_speak, "auto"},
        {"wemiPointActions", &Settings::wemi_point_actions, ""},
        {"wemiPointTalkBack", &Settings::wemi_point_talk_back, "on"},
    }};
    return table;
}





} // namespace

nlohmann::ordered_json to_json(const Settings& s) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const Key& k : key_table()) {
        if (!k.field)
            out[std::string(k.name)] = s.vault_path ? nlohmann::ordered_json(*s.vault_path) : nullptr;
        else
            out[std::string(k.name)] = s.*k.field;
    }
    return out;
}

std::optional<std::string> value_of(const Settings& s, std::string_view key) {
    for (const Key& k : key_table()) {
        if (k.name != key)
            continue;
        if (!k.field)
            return s.vault_path;
        return s.*k.field;
    }
    return std::nullopt;
}

std::optional<std::string> default_vault(const Paths& paths) {
    if (!paths.documents)
        return std::nullopt;
    return util::utf8_lossy((*paths.documents / "Tuvora").native());
}

Settings defaults(const Paths& paths) {
    Settings s;
    for (const Key& k : key_table()) {
        if (k.field)
            s.*k.field = std::string(k.fallback);
    }
    s.vault_path = default_vault(paths);
    return s;
}

std::optional<std::string> clean(const nlohmann::json& value) {
    if (!value.is_string())
        return std::nullopt;
    std::string_view text = util::trim(value.get_ref<const std::string&>());
    if (text.size() >= 2 && text.front() == text.back() && (text.front() == '\'' || text.front() == '"'))
        text = util::trim(text.substr(1, text.size() - 2));
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

Settings from_map(const nlohmann::json& map, Settings s) {
    if (!map.is_object())
        return s;
    for (const Key& k : key_table()) {
        auto it = map.find(k.name);
        if (it == map.end())
            continue;
        auto cleaned = clean(*it);
        if (!cleaned)
            continue;
        if (!k.field)
            s.vault_path = std::move(cleaned);
        else
            s.*k.field = std::move(*cleaned);
    }
    return s;
}

Settings load(const Paths& paths) {
    Settings s = defaults(paths);
    if (paths.app_data.empty())
        return s;
    // The settings file is the interface's store, which pages write: it is read with a cap far above
    // any real settings, so a runaway file costs the settings, not the start.
    util::FileRead read = util::read_whole(paths.app_data / "settings.json", k_settings_cap);
    if (read.kind != util::FileRead::Kind::Text)
        return s;
    std::optional<std::string> text = std::move(read.text);
    if (!util::is_valid_utf8(*text))
        return s;
    // A byte-order mark is not JSON white space; such a file is as broken as any other invalid JSON.
    if (text->starts_with("\xEF\xBB\xBF"))
        return s;
    // Strict: anything but white space after the object is an error. A later duplicate member wins.
    auto map = nlohmann::json::parse(*text, nullptr, false);
    if (map.is_discarded() || !map.is_object())
        return s;
    return from_map(map, std::move(s));
}

Settings load(const App& app) { return load(app.paths()); }

std::optional<std::string> vault_root(const Paths& paths) { return load(paths).vault_path; }

std::optional<std::string> vault_root(const App& app) { return vault_root(app.paths()); }

void register_commands(cmd::Table& table) {
    using cmd::Args;
    table.add("settings_defaults", cmd::Mode::Sync, [](const Args& a) -> cmd::Outcome {
        // The command table carries plain JSON; the interface keeps its own key order.
        return cmd::ok(cmd::Json(to_json(defaults(a.app().paths()))));
    });
    // There is no OneDrive folder to offer on this platform.
    table.add("onedrive_dir", cmd::Mode::Sync, [](const Args&) { return cmd::ok(); });
}

} // namespace settings
