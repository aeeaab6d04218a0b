/*
 * Checks how the environment and the user-dirs.dirs file decide the app's folders, using a
 * throwaway home and restoring the variables afterwards.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct EnvGuard {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const char* name, const char* value) {
        // Copied into a string before the change, because `setenv` may invalidate the pointer from
        // `getenv`.
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        // Undone newest first, so a name set twice ends with its first saved value; one that was
        // unset is removed again, not left empty.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
};

} // namespace

TEST(Paths, FollowTheXdgRulesWithDefaultsForUnsetEmptyOrRelativeValues) {
    fs::path home = fs::temp_directory_path() / "tuvora-paths-test";
    fs::remove_all(home);
    fs::create_directories(home / "cfg");
    EnvGuard env;
    env.set("HOME", home.c_str());
    // Empty here and relative for the cache: both fall back to the default under HOME.
    env.set("XDG_DATA_HOME", "");
    env.set("XDG_CONFIG_HOME", (home / "cfg").c_str());
    env.set("XDG_CACHE_HOME", "relative/cache");

    Paths p = Paths::from_environment();
    EXPECT_EQ(p.app_data, home / ".local/share/com.marvosten.tuvora");
    EXPECT_EQ(p.app_config, home / "cfg/com.marvosten.tuvora");
    EXPECT_EQ(p.app_cache, home / ".cache/com.marvosten.tuvora");
    EXPECT_EQ(p.app_log, p.app_data / "logs");
    EXPECT_EQ(p.documents, home / "Documents");

    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(home / "cfg/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(Paths::from_environment().documents, home / "Papers");
    fs::remove_all(home);
}
