// What the shell's own files share: a window's view record, the page channel book, and the helpers the
// context, the views and the bridge each need. Not for use outside src/shell/shell*.cpp, views.cpp and
// bridge.cpp.
#pragma once

#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

// The view record hangs off each web view under this key, so scheme requests find their window.
inline constexpr const char* k_view_key = "tuvora-view";
inline constexpr std::string_view k_origin_prefix = "tuvora://localhost/";

// WebDriver may drive the real windows only in a test build, and only when the environment asks for
// it explicitly: a released program never hands its pages to an automation session.
bool automation_requested();

// Runs a heap-allocated function on the main loop.
void invoke_on_loop(std::function<void()> fn);

// Answers a scheme request with `body`.
void finish_bytes(WebKitURISchemeRequest* request, std::string body, const char* mime,
                  const std::vector<std::pair<std::string, std::string>>& headers, int status = 200);

// The channels native code holds for one page, so that they can learn when the page stops listening:
// it closed one, or the page itself is gone (another page loaded, the content process ended, the
// window was destroyed). Channels ask from any thread; the main thread closes.
class Shell::PageChannels {
  public:
    using Flag = std::shared_ptr<std::atomic<bool>>;

    Flag open(std::uint64_t id) {
        return m_open.with([&](auto& open) {
            if (auto held = open[id].lock())
                return held;
            Flag flag = std::make_shared<std::atomic<bool>>(false);
            open[id] = flag;
            return flag;
        });
    }
    // The holder of `id` let go of its flag.
    void release(std::uint64_t id) {
        m_open.with([&](auto& open) {
            if (auto it = open.find(id); it != open.end() && it->second.expired())
                open.erase(it);
        });
    }
    void close(std::uint64_t id) {
        m_open.with([&](auto& open) {
            auto it = open.find(id);
            if (it == open.end())
                return;
            if (auto flag = it->second.lock())
                flag->store(true);
            open.erase(it);
        });
    }
    void close_all() {
        m_open.with([](auto& open) {
            for (auto& [id, weak] : open)
                if (auto flag = weak.lock())
                    flag->store(true);
            open.clear();
        });
    }

    // How many channels are open now.
    std::size_t count() const {
        return m_open.with([](const auto& open) { return open.size(); });
    }

  private:
    util::Locked<std::map<std::uint64_t, std::weak_ptr<std::atomic<bool>>>> m_open;
};

struct Shell::View {
    std::uint64_t id = 0;
    std::string label;
    std::string process_group;
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    // Its page waits for the first window's (no content process runs a page for it yet).
    bool held = false;
    window::Handlers handlers;
    Shell* shell = nullptr;
    std::shared_ptr<PageChannels> channels = std::make_shared<PageChannels>();
};

} // namespace shell
