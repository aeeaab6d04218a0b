/*
 * Hands an address to the desktop by spawning `gio open` and not waiting for it, so success means
 * only that the process started, while a test build can pick a recorder behind the same interface.
 */
#include "shell/opener.h"

#include "shell/glib_ptr.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace shell {
namespace {

class GioOpener final : public window::Opener {
  public:
    util::Result<void> open(const std::string& address) override {
        const gchar* argv[] = {"gio", "open", address.c_str(), nullptr};
        Error error;
        // The child is not asked to be left for the caller to reap, so GLib reaps it and no zombie
        // stays behind.
        gboolean ok = g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                             G_SPAWN_STDERR_TO_DEV_NULL),
                                    nullptr, nullptr, nullptr, error.out());
        if (!ok)
            return util::err(error.message("couldn't start gio"));
        return {};
    }
};

#ifdef TUVORA_TEST_BUILD
// Test builds can record what would be opened instead of opening it.
class RecordingOpener final : public window::Opener {
  public:
    explicit RecordingOpener(std::string path) : m_path(std::move(path)) {}
    util::Result<void> open(const std::string& address) override {
        std::ofstream out(m_path, std::ios::app);
        out << address << "\n";
        if (!out)
            return util::err("couldn't record the address");
        return {};
    }

  private:
    std::string m_path;
};
#endif

} // namespace

std::shared_ptr<window::Opener> make_opener() {
#ifdef TUVORA_TEST_BUILD
    // An unset or empty variable falls through to the real opener, so a test build still opens
    // addresses unless told to record.
    if (const char* log = std::getenv("TUVORA_TEST_OPENER_LOG"); log && *log)
        return std::make_shared<RecordingOpener>(log);
#endif
    return std::make_shared<GioOpener>();
}

} // namespace shell
