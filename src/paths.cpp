#include "paths.h"

#include <glib.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    fs::path p(v);
    if (!p.is_absolute())
        return std::nullopt;
    return p;
}

// XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs, with "$HOME" expanded. GLib caches this
// file for the life of the process, which tests with their own HOME cannot rely on, so it is read
// here directly.
std::optional<fs::path> documents_dir(const fs::path& home, const fs::path& config_home) {
    gchar* text = nullptr;
    gsize len = 0;
    std::optional<fs::path> found;
    if (g_file_get_contents((config_home / "user-dirs.dirs").c_str(), &text, &len, nullptr)) {
        std::string all(text, len);
        g_free(text);
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            std::string line = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? all.size() : end + 1;
            const std::string key = "XDG_DOCUMENTS_DIR=\"";
            if (line.rfind(key, 0) != 0 || line.back() != '"')
                continue;
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            if (value.rfind("$HOME", 0) == 0)
                value = home.string() + value.substr(5);
            fs::path p(value);
            // A documents entry equal to the home folder means "no documents folder" by convention.
            if (p.is_absolute() && p != home && p != home / "")
                found = p;
        }
    }
    return found ? found : std::optional<fs::path>(home / "Documents");
}

} // namespace

Paths Paths::from_environment() {
    Paths p;
    auto home = absolute_env("HOME");
    p.home = home ? *home : fs::path(g_get_home_dir());
    fs::path data = absolute_env("XDG_DATA_HOME").value_or(p.home / ".local" / "share");
    fs::path config = absolute_env("XDG_CONFIG_HOME").value_or(p.home / ".config");
    fs::path cache = absolute_env("XDG_CACHE_HOME").value_or(p.home / ".cache");
    p.app_data = data / k_app_identifier;
    p.app_config = config / k_app_identifier;
    p.app_cache = cache / k_app_identifier;
    p.app_log = p.app_data / "logs";
    if (!p.home.empty())
        p.documents = documents_dir(p.home, config);
    return p;
}
