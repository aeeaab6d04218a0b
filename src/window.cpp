/*
 * Decides which addresses a window may load itself and which links go to the Opener. Each address
 * is split into parts first, and both the navigation decision and the external opening work from
 * those parts. The handlers put on a request connect the two: a navigation that is not allowed is
 * denied in the window and offered to the Opener. They share ownership of the Opener, so it lives
 * at least as long as they do.
 */
#include "window.h"

#include "log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace window {
namespace {

constexpr std::string_view k_target = "app_lib::window";

// Owns the curl handle and frees it once, so it must not be copied.
struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
    // Gives nothing when the part is absent or can't be read. The text belongs to curl, so it is
    // copied before being released with curl_free.
    std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
        char* v = nullptr;
        if (curl_url_get(h, part, &v, flags) != CURLUE_OK || !v)
            return std::nullopt;
        std::string s(v);
        curl_free(v);
        return s;
    }
};

std::string lower(std::string s) {
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool valid_scheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

} // namespace

std::optional<UrlParts> parse_url(std::string_view address) {
    auto colon = address.find(':');
    if (colon == std::string_view::npos || !valid_scheme(address.substr(0, colon)))
        return std::nullopt;
    UrlParts parts;
    parts.scheme = lower(std::string(address.substr(0, colon)));
    // Addresses without an authority (mailto:, tel:, about:, data:) have a scheme and nothing else
    // that the policy reads.
    if (address.substr(colon + 1, 2) != "//")
        return parts;
    UrlHandle url;
    std::string text(address);
    // The flag lets curl accept schemes it has no protocol for, which the asset scheme needs to
    // get past this point.
    if (curl_url_set(url.h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    parts.user = url.get(CURLUPART_USER).value_or("");
    parts.has_password = url.get(CURLUPART_PASSWORD).has_value();
    if (auto host = url.get(CURLUPART_HOST); host && !host->empty())
        parts.host = lower(*host);
    // A port equal to the scheme's default is left out, so an https address with ":443" counts as
    // having no port.
    parts.port = url.get(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    return parts;
}

Navigation decide(std::string_view address) {
    auto parts = parse_url(address);
    if (!parts)
        return Navigation::Deny;
    if (!parts->user.empty() || parts->has_password)
        return Navigation::Deny;
    // The parsed scheme is already in lower case, so the configured one must be too.
    if (parts->scheme == config::k_asset_scheme)
        return parts->host == "localhost" ? Navigation::Allow : Navigation::Deny;
    if (parts->scheme == "http" || parts->scheme == "https") {
        // The same content may also be addressed over http or https, with the asset scheme as a
        // label before ".localhost" and no port other than the default.
        std::string app_host = std::string(config::k_asset_scheme) + ".localhost";
        if (parts->host == app_host && !parts->port)
            return Navigation::Allow;
    }
    return Navigation::Deny;
}

void open_externally(Opener& opener, std::string_view address) {
    auto parts = parse_url(address);
    // An address that doesn't parse leaves the scheme empty and ends in the refusal below, so
    // `parts` holds a value wherever it is dereferenced. A mailto link has no host, so its scheme
    // is logged instead.
    std::string scheme = parts ? parts->scheme : std::string();
    if (scheme == "https" || scheme == "mailto") {
        auto r = opener.open(std::string(address));
        if (!r.ok())
            tlog::warn(k_target, "couldn't open {} in the browser ({})", parts->host.value_or(scheme), r.error());
        return;
    }
    tlog::warn(k_target, "refused a link with scheme {}", scheme);
}

Request attach_handlers(std::shared_ptr<Opener> opener, Request request) {
    request.handlers.navigation = [opener](const std::string& address) {
        if (decide(address) == Navigation::Allow)
            return Navigation::Allow;
        open_externally(*opener, address);
        return Navigation::Deny;
    };
    // No window is opened for such a request; the link can only go to the Opener.
    request.handlers.new_window = [opener](const std::string& address) { open_externally(*opener, address); };
    return request;
}

util::Result<void> build_main(Factory& factory, const config::AppConfig& config, std::shared_ptr<Opener> opener) {
    const config::WindowConfig* entry = config.window("main");
    if (!entry)
        return util::err("the configuration has no \"main\" window");
    return factory.build(attach_handlers(std::move(opener), Request{*entry, {}}));
}

} // namespace window
