// Self-update: the manifest at the configured endpoint, the download of this platform's archive, its
// minisign signature checked against the built-in public key before anything is touched, and the swap
// of the install folder (unpacked beside it, renamed into place, the old copy put back if that fails).
// The relaunch afterwards is the interface's `update_restart`.
//
// Failures are message texts; the interface sorts them by the words they contain, so each names its
// kind: "could not fetch" (the server could not be reached), "manifest" words such as "missing field"
// or "deserialize", "signature" or "public key", "extract" and "install".
#pragma once

#include "commands.h"
#include "install.h"
#include "net.h"
#include "updater/manifest.h"
#include "util/locked.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace updater {

struct Settings {
    std::vector<std::string> endpoints;
    std::string pubkey; // a minisign public key line (or .pub file text)
    net::Options net;

    // From the configuration's updater section ({"endpoints": [...], "pubkey": "..."}). Test builds
    // take TUVORA_TEST_UPDATE_ENDPOINT and TUVORA_TEST_UPDATE_PUBKEY in their place when set.
    static Settings from_config(const nlohmann::json& section);
};

// The newer release for this platform, or nothing when the running version is current. Endpoints are
// tried in order until one answers a readable manifest.
util::Result<std::optional<Release>> check(const Settings& settings, net::Duration timeout,
                                           std::string_view current_version);

struct Progress {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> chunk;
    std::function<void()> finished;
};

// Downloads the release beside `folder`, verifies it, and replaces `folder` with the archive's copy.
util::Result<void> download_and_install(const Settings& settings, const Release& release,
                                        const std::filesystem::path& folder, const Progress& progress,
                                        const install::RenameFn& rename = install::system_rename);

// Verifies a downloaded archive against the release's signature and the public key, then unpacks it
// beside `folder` and swaps it in. Nothing is unpacked unless the signature holds.
util::Result<void> install_archive(const std::filesystem::path& archive, const std::string& signature,
                                   const std::string& pubkey, const std::filesystem::path& folder,
                                   const install::RenameFn& rename = install::system_rename);

// Releases found by `check`, held under resource ids until the page closes them.
class Handles {
  public:
    explicit Handles(std::function<std::uint64_t()> next_id) : m_next_id(std::move(next_id)) {}
    std::uint64_t add(Release release);
    std::optional<Release> get(std::uint64_t rid) const;
    void close(std::uint64_t rid);

  private:
    std::function<std::uint64_t()> m_next_id;
    util::Locked<std::map<std::uint64_t, Release>> m_releases;
};

// What the plug-in commands need from the program; tests give their own folder and settings.
struct PluginContext {
    std::shared_ptr<Handles> handles;
    std::function<Settings()> settings;
    std::function<install::Located()> locate = [] { return install::locate(); };
    std::function<std::string()> current_version = install::running_version;
};

// plugin:updater|check {timeout} -> null | {rid, version, currentVersion, body}
// plugin:updater|download_and_install {rid, onEvent} -> null, with "Started", "Progress", "Finished"
void register_plugin(cmd::Table& table, PluginContext context);

} // namespace updater
