/*
 * Splits and resolves URLs through a libcurl URL handle that lives for one call. Both public
 * functions load the handle with set and read it back with parts_of, which copies each component
 * into owned strings, so the result outlives the handle. A failed load gives nullopt.
 */
#include "net/url.h"

#include "util/text.h"

#include <curl/curl.h>

#include <memory>

namespace net {
namespace {

struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Handle = std::unique_ptr<CURLU, UrlFree>;

std::optional<std::string> part(CURLU* u, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    // libcurl allocated the text, so it is copied and then released with curl_free.
    std::string out(text);
    curl_free(text);
    return out;
}

bool set(CURLU* u, std::string_view text) {
    // The parser reads a C string: a NUL inside would cut the URL short, so the URL read would not be
    // the one given.
    if (text.find('\0') != std::string_view::npos)
        return false;
    return curl_url_set(u, CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

std::optional<UrlParts> parts_of(CURLU* u) {
    UrlParts p;
    auto text = part(u, CURLUPART_URL);
    auto scheme = part(u, CURLUPART_SCHEME);
    if (!text || !scheme)
        return std::nullopt;
    p.text = std::move(*text);
    p.scheme = util::ascii_lower(*scheme);
    p.user = part(u, CURLUPART_USER);
    p.password = part(u, CURLUPART_PASSWORD);
    // An empty host is reported as absent, so callers have one case to test.
    if (auto host = part(u, CURLUPART_HOST); host && !host->empty())
        p.host = util::ascii_lower(*host);
    p.port = part(u, CURLUPART_PORT);
    p.path = part(u, CURLUPART_PATH).value_or("/");
    p.query = part(u, CURLUPART_QUERY);
    p.fragment = part(u, CURLUPART_FRAGMENT);
    return p;
}

} // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
    Handle u(curl_url());
    if (!u || !set(u.get(), text))
        return std::nullopt;
    return parts_of(u.get());
}

std::optional<UrlParts> resolve_url(std::string_view base, std::string_view reference) {
    Handle u(curl_url());
    if (!u || !set(u.get(), base) || !set(u.get(), reference))
        return std::nullopt;
    return parts_of(u.get());
}

} // namespace net
