#include "config.h"

namespace config {

// The update site and its signing key are the maker's configuration values. The key is the public
// half of a minisign key pair; updates that do not verify against it are never installed.
namespace {
constexpr std::string_view k_update_endpoint = "https://tuvora.marvosten.com/latest.json";
constexpr std::string_view k_update_pubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkI0MjBBQzg5QzI4M0Y3NApSV1IwUHlpY3lBcENhN"
    "lVmUnlFQmdWL1Y3eDBNTFQ3UGxlVVZ2MWdGNE9tV2h4Y2xRVG5yc3VYYwo=";
} // namespace

const WindowConfig* AppConfig::window(std::string_view label) const {
    for (const auto& w : windows)
        if (w.label == label)
            return &w;
    return nullptr;
}

AppConfig built_in() {
    AppConfig c;
    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Tuvora";
    main.width = 1440;
    main.height = 900;
    main.min_width = 1100;
    main.min_height = 700;
    c.windows.push_back(main);
    c.updater = {
        {"endpoints", {std::string(k_update_endpoint)}},
        {"pubkey", std::string(k_update_pubkey)},
        {"_note", "The update key signs every release archive; rotate it only with a release that carries "
                  "both keys."},
    };
    return c;
}

} // namespace config
