// The student's settings as native code reads them: the 24 keys of settings.json, their defaults and
// the rule that cleans a stored value. The interface writes the file through the store plug-in; native
// code never writes it and re-reads it on every use, so there is no cache and no change notification.
#pragma once

#include "commands.h"
#include "config.h"
#include "paths.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

class App;

namespace settings {

// The host of the default Canvas site, the first entry of the Canvas site list.
inline constexpr std::string_view k_default_canvas_host = config::k_canvas_sites[0];

// The 24 keys, in the order of the record and of its serialised form.
inline constexpr std::array<std::string_view, 24> k_keys = {
    "vaultPath",          "vaultInclude",   "canvasBaseUrl",   "quickModel",       "deepModel",
    "floatingOrb",        "wemiLook",       "wemiAccent",      "wemiNotify",       "wemiQuietFrom",
    "wemiQuietTo",        "wemiCitation",   "wemiHome",        "wemiNoNotch",      "wemiPeek",
    "wemiSneak",          "canvasTokenExpires", "macWidgets",  "recordingAudioDays", "wemiPoint",
    "wemiPointChord",     "wemiPointSpeak", "wemiPointActions", "wemiPointTalkBack",
};

struct Settings {
    // The notes folder; absent only when no home folder is known and none is stored.
    std::optional<std::string> vault_path;
    std::string vault_include;
    std::string canvas_base_url;
    std::string quick_model;
    std::string deep_model;
    std::string floating_orb;
    std::string wemi_look;
    std::string wemi_accent;
    std::string wemi_notify;
    std::string wemi_quiet_from;
    std::string wemi_quiet_to;
    std::string wemi_citation;
    std::string wemi_home;
    std::string wemi_no_notch;
    std::string wemi_peek;
    std::string wemi_sneak;
    std::string canvas_token_expires;
    std::string mac_widgets;
    std::string recording_audio_days;
    std::string wemi_point;
    std::string wemi_point_chord;
    std::string wemi_point_speak;
    std::string wemi_point_actions;
    std::string wemi_point_talk_back;

    bool operator==(const Settings&) const = default;
};

// The compact record with the 24 keys in their fixed order, vaultPath null when absent.
nlohmann::ordered_json to_json(const Settings& s);

// The value of one key by its camelCase name; nullopt for an unknown key or an absent vaultPath.
std::optional<std::string> value_of(const Settings& s, std::string_view key);

// The notes folder default: "Tuvora" inside the documents folder, as UTF-8 text.
std::optional<std::string> default_vault(const Paths& paths);

Settings defaults(const Paths& paths);

// One stored JSON value cleaned: only strings count; white space trimmed at both ends, then one
// matching pair of single or double quote marks dropped and trimmed again; empty means absent.
std::optional<std::string> clean(const nlohmann::json& value);

// Overlays a parsed file (an object of member name to value) on the defaults, key by key.
Settings from_map(const nlohmann::json& map, Settings defaults);

// Reads settings.json from the application data folder. Never fails: a missing, unreadable or broken
// file gives the defaults, a bad value gives that key's default.
Settings load(const Paths& paths);
Settings load(const App& app);

// The notes folder of a fresh load, unchanged and untested; absent only without a home folder.
std::optional<std::string> vault_root(const Paths& paths);
std::optional<std::string> vault_root(const App& app);

// settings_defaults and onedrive_dir.
void register_commands(cmd::Table& table);

} // namespace settings
