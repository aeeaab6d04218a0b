// The main window and the link policy every window follows: a window shows only the application's own
// pages; any other address a page tries to load or open in a new window is handed to the desktop's
// default handler, and only when it is an https or mailto address.
#pragma once

#include "config.h"
#include "util/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace window {

// The parts of an address the policy reads.
struct UrlParts {
    std::string scheme;               // lower case
    std::string user;                 // empty when absent
    bool has_password = false;
    std::optional<std::string> host;  // absent for addresses such as mailto:
    std::optional<std::string> port;  // absent when not written or equal to the scheme's default
};
std::optional<UrlParts> parse_url(std::string_view address);

// Opens an address with the desktop's default application. The real one runs `gio open`.
class Opener {
  public:
    virtual ~Opener() = default;
    virtual util::Result<void> open(const std::string& address) = 0;
};

enum class Navigation { Allow, Deny };

// The handlers a window is built with; both are called on the main thread and answer at once.
struct Handlers {
    std::function<Navigation(const std::string& address)> navigation;
    std::function<void(const std::string& address)> new_window;
};

// A request to the shell to build one window: its configuration and its handlers.
struct Request {
    config::WindowConfig config;
    Handlers handlers;
};

class Factory {
  public:
    virtual ~Factory() = default;
    virtual util::Result<void> build(Request request) = 0;
};

// Hands https and mailto addresses to the opener; refuses every other scheme. Never fails.
void open_externally(Opener& opener, std::string_view address);

// The policy's decision for one address (without the hand-off to the opener).
Navigation decide(std::string_view address);

// Sets the navigation and new-window handlers on a request whose window has not been built yet.
Request attach_handlers(std::shared_ptr<Opener> opener, Request request);

// Builds "main" from the configuration's entry with the link policy attached.
util::Result<void> build_main(Factory& factory, const config::AppConfig& config, std::shared_ptr<Opener> opener);

} // namespace window
