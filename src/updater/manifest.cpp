/*
 * Turns the text of an update manifest into a Manifest and decides whether it offers a platform
 * something newer than the running version. Parsing stops at the first problem and hands the error
 * up through util::Result; the JSON library's exceptions are switched off for syntax errors.
 * Versions stay text in the Manifest and are parsed again when newer_release compares them. The
 * platform is looked up after that comparison, so the order of steps there decides which error a
 * caller sees.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace updater {

namespace {

using Json = nlohmann::json;

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty text is refused, and the splitting loops in parse_version rely on that: "a..b" and "a."
// both produce an empty piece and fail here.
bool identifier_chars(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<std::uint64_t> number(std::string_view s) {
    // "0" passes and "01" does not. Digits that exceed 64 bits are caught below, where from_chars
    // reports them as out of range.
    if (!all_digits(s) || (s.size() > 1 && s.front() == '0'))
        return std::nullopt;
    std::uint64_t n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    if (r.ec != std::errc())
        return std::nullopt;
    return n;
}

// `where` is glued straight behind the field name, so it must be empty or start with a space, as
// in " of platform `linux-x86_64`".
util::Result<std::string> text_field(const Json& object, const char* key, std::string_view where) {
    auto it = object.find(key);
    if (it == object.end())
        return util::err(fmt::format("the update manifest is missing field `{}`{}", key, where));
    if (!it->is_string())
        return util::err(fmt::format("invalid type for `{}`{} in the update manifest: expected a string", key, where));
    return it->get<std::string>();
}

// Three outcomes: absent or null gives an empty optional, a string gives its value, and anything
// else is an error rather than being treated as absent.
util::Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<std::string>{};
    if (!it->is_string())
        return util::err(fmt::format("invalid type for `{}` in the update manifest: expected a string", key));
    return std::optional<std::string>(it->get<std::string>());
}

} // namespace

util::Result<Manifest> parse_manifest(std::string_view text) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded())
        return util::err("failed to deserialize the update manifest: it is not JSON");
    // find() on an array just finds nothing, so without this test a manifest of `[]` would be
    // reported as lacking `version`.
    if (!j.is_object())
        return util::err("failed to deserialize the update manifest: expected an object");
    Manifest m;
    m.version = TRY(text_field(j, "version", ""));
    // Checks the text and drops the result, so a bad version is reported even when nobody compares
    // it.
    TRY_VOID(parse_version(m.version));
    m.notes = TRY(optional_text(j, "notes")).value_or("");
    m.pub_date = TRY(optional_text(j, "pub_date"));
    auto platforms = j.find("platforms");
    if (platforms == j.end())
        return util::err("the update manifest is missing field `platforms`");
    if (!platforms->is_object())
        return util::err("invalid type for `platforms` in the update manifest: expected an object");
    // One malformed entry fails the whole manifest, even when it belongs to a platform other than
    // the caller's.
    for (const auto& [key, entry] : platforms->items()) {
        std::string where = fmt::format(" of platform `{}`", key);
        if (!entry.is_object())
            return util::err(fmt::format("invalid type for platform `{}` in the update manifest: expected an object", key));
        PlatformEntry p;
        p.url = TRY(text_field(entry, "url", where));
        p.signature = TRY(text_field(entry, "signature", where));
        // Archives come over HTTPS like the manifest; a plain address is a broken manifest.
        if (!p.url.starts_with("https://"))
            return util::err(fmt::format("failed to deserialize the update manifest: the url{} is not https", where));
        m.platforms.emplace(key, std::move(p));
    }
    return m;
}

// Chosen when the program is compiled, not from the machine it runs on: an i386 build on a 64-bit
// processor still asks for "linux-i686".
std::string platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__arm__)
    return "linux-armv7";
#elif defined(__i386__)
    return "linux-i686";
#else
    return "linux-unknown";
#endif
}

// Cuts from the back: build metadata at the first '+', then the pre-release at the first '-', then
// three numbers. "1.2.3-rc.1+b5" leaves "1.2.3" and the identifiers "rc" and "1". The '+' must go
// first, or the hyphen in "1.0.0+a-b" would start a pre-release.
util::Result<Version> parse_version(std::string_view text) {
    auto bad = [&] { return util::err(fmt::format("the version `{}` is not valid semver", text)); };
    std::string_view core = text;
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        auto build = core.substr(plus + 1);
        core = core.substr(0, plus);
        std::size_t start = 0;
        for (;;) {
            auto dot = build.find('.', start);
            if (!identifier_chars(build.substr(start, dot == std::string_view::npos ? dot : dot - start)))
                return bad();
            if (dot == std::string_view::npos)
                break;
            start = dot + 1;
        }
    }
    Version v;
    std::string_view pre;
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        // An empty `pre` means "no pre-release" further down, so "1.0.0-" has to be refused here.
        if (pre.empty())
            return bad();
    }
    std::uint64_t* slots[] = {&v.major, &v.minor, &v.patch};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        auto dot = core.find('.', start);
        if ((i < 2) == (dot == std::string_view::npos))
            return bad();
        auto n = number(core.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (!n)
            return bad();
        *slots[i] = *n;
        start = dot + 1;
    }
    if (!pre.empty()) {
        std::size_t at = 0;
        for (;;) {
            auto dot = pre.find('.', at);
            auto id = pre.substr(at, dot == std::string_view::npos ? dot : dot - at);
            // Numeric identifiers may not have leading zeros ("rc.01" fails, "rc.0a" passes);
            // compare() depends on this when it ranks them by length.
            if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id.front() == '0'))
                return bad();
            v.pre.emplace_back(id);
            if (dot == std::string_view::npos)
                break;
            at = dot + 1;
        }
    }
    return v;
}

int compare(const Version& a, const Version& b) {
    auto three = [](const Version& v) { return std::tie(v.major, v.minor, v.patch); };
    if (three(a) != three(b))
        return three(a) < three(b) ? -1 : 1;
    // A pre-release sorts before its release.
    if (a.pre.empty() || b.pre.empty())
        return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const auto &x = a.pre[i], &y = b.pre[i];
        bool xn = all_digits(x), yn = all_digits(y);
        if (xn && yn) {
            // Without leading zeros the longer number is the larger, so "9" sorts before "10" by
            // length alone. Equal lengths compare correctly as text, and no identifier is too long
            // for this.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (x != y)
                return x < y ? -1 : 1;
        } else if (xn != yn) {
            return xn ? -1 : 1; // numbers sort before words
        } else if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.pre.size() == b.pre.size())
        return 0;
    // All shared identifiers are equal, so the longer list wins: "1.0.0-alpha" sorts before
    // "1.0.0-alpha.1".
    return a.pre.size() < b.pre.size() ? -1 : 1;
}

util::Result<std::optional<Release>> newer_release(const Manifest& manifest, std::string_view current,
                                                   std::string_view platform) {
    auto remote = TRY(parse_version(manifest.version));
    auto running = TRY(parse_version(current));
    // Equal or older is a success with no release. It returns before the platform lookup, so an
    // up-to-date program gets no error when its platform is not listed. Versions that differ only
    // in build metadata count as equal.
    if (compare(remote, running) <= 0)
        return std::optional<Release>{};
    std::string key = platform.empty() ? platform_key() : std::string(platform);
    auto it = manifest.platforms.find(key);
    if (it == manifest.platforms.end())
        return util::err(fmt::format("the platform `{}` was not found in the response `platforms` object", key));
    Release r;
    r.version = manifest.version;
    r.current_version = std::string(current);
    r.notes = manifest.notes;
    r.date = manifest.pub_date;
    r.url = it->second.url;
    r.signature = it->second.signature;
    return std::optional<Release>(std::move(r));
}

} // namespace updater
