// Absolute URLs read with libcurl's URL parser, the same parser that sends the request, so the host a
// caller checks is the host the request goes to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// The parts of an absolute URL as the parser reads them. The scheme and host come back in lower case;
// a part the URL does not have is absent. The path is never empty ("/" at least).
struct UrlParts {
    std::string text; // the whole URL, normalised (dot segments removed)
    std::string scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<std::string> port; // only when written in the URL
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Any scheme; nullopt when `text` is not an absolute URL (spaces and control characters included).
std::optional<UrlParts> parse_url(std::string_view text);

// `reference` (absolute, or relative to `base`, as a redirect's Location may be) resolved against
// `base`; nullopt when either cannot be read.
std::optional<UrlParts> resolve_url(std::string_view base, std::string_view reference);

} // namespace net
