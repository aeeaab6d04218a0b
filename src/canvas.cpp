/*
 * Carries the interface's calls to a Canvas site and saves Canvas files to disk. Both commands
 * first read the configured site and token through site(). canvas_request then goes through
 * build_url(), one GET and into_response(). canvas_download confines the destination folder, asks
 * the API for the file's details, and follows the download link itself, checking the host at each
 * hop, while a Receiver streams the answer into a ".part" file that is renamed at the end. The
 * turns in path_turns() are the state that calls share; they keep downloads to one final path
 * apart.
 */
#include "canvas.h"

#include "app.h"
#include "config.h"
#include "log.h"
#include "net/url.h"
#include "secrets.h"
#include "settings.h"
#include "util/fd.h"
#include "util/files.h"
#include "util/text.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace canvas {
namespace {

namespace fs = std::filesystem;

util::Error outside() { return util::err(std::string(k_outside_roots)); }

// realpath allocates the buffer when given a null one, so it is freed with free(). The path must
// exist: a missing component gives nullopt.
std::optional<fs::path> real_path(const fs::path& p) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return fs::path(resolved.get());
}

// Follows links, so a link whose target is missing counts as missing too.
bool stat_ok(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool is_dir(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Component by component, so that /a/bc is not inside /a/b. Both paths are canonical.
bool inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r)
            return false;
    }
    return true;
}

// With no roots nothing is inside. A path equal to a root counts as inside it.
bool inside_any(const fs::path& path, const std::vector<fs::path>& roots) {
    for (const auto& root : roots)
        if (inside(path, root))
            return true;
    return false;
}

// The components of an absolute path with empty and "." components dropped; nullopt when the path
// is relative, holds a ".." component, or holds a NUL byte (which the system calls would cut short,
// so the path checked would not be the path used).
std::optional<std::vector<std::string>> plain_components(const fs::path& dest) {
    const std::string& text = dest.native();
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // The bound is <= so that the last component is handled like the others; pos ends at size + 1.
    // "/a//b/./" gives "a" and "b".
    while (pos <= text.size()) {
        std::size_t end = text.find('/', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Refused rather than folded away: after a link, ".." leads to the parent of the link's
        // target, which the text of the path does not show.
        if (part == "..")
            return std::nullopt;
        parts.push_back(std::move(part));
    }
    return parts;
}

// The first `count` components as an absolute path; a count of 0 gives "/".
fs::path join(const std::vector<std::string>& parts, std::size_t count) {
    fs::path out("/");
    for (std::size_t i = 0; i < count; ++i)
        out /= parts[i];
    return out;
}

// Creates each directory below `base` in turn, mode 0777 before the umask; one that already exists as
// a directory (perhaps made by someone else meanwhile) is no error.
util::Result<void> create_below(fs::path base, const std::vector<std::string>& parts, std::size_t from) {
    for (std::size_t i = from; i < parts.size(); ++i) {
        base /= parts[i];
        if (::mkdir(base.c_str(), 0777) == 0)
            continue;
        // Saved first, because the stat inside is_dir may overwrite errno.
        const int code = errno;
        if (is_dir(base))
            continue;
        return util::err(fmt::format("Couldn't create the download folder ({})", util::os_error(code)));
    }
    return {};
}

} // namespace

// Turns `dest` into a canonical directory under one of the roots, creating what is missing. With
// /home/u/notes as root and dest /home/u/notes/a/b, where "a" does not exist yet, depth goes from
// 5 down to 3, /home/u/notes is resolved and checked, and then "a" and "b" are created. Callers
// should use the returned path, not `dest`, since the checks were made on it.
util::Result<std::filesystem::path> confine_dest(const std::filesystem::path& dest,
                                                 std::span<const std::filesystem::path> roots) {
    auto parts = plain_components(dest);
    if (!parts)
        return outside();

    std::vector<fs::path> resolved_roots;
    // The roots are resolved as well, since a canonical destination would not match a root reached
    // through a link. A root that does not exist is left out, and with none left everything is
    // refused.
    for (const auto& root : roots) {
        if (auto r = real_path(root))
            resolved_roots.push_back(std::move(*r));
    }
    if (resolved_roots.empty())
        return outside();

    // The deepest ancestor (dest itself included) that the system can stat, following links.
    std::size_t depth = parts->size();
    while (!stat_ok(join(*parts, depth))) {
        if (depth == 0)
            return outside();
        --depth;
    }
    auto ancestor = real_path(join(*parts, depth));
    // This check comes before anything is created, so a destination outside the roots leaves no
    // folders behind.
    if (!ancestor || !is_dir(*ancestor) || !inside_any(*ancestor, resolved_roots))
        return outside();

    // A dangling link among the components stopped the climb above it; here mkdir finds the name
    // taken, is_dir says no, and the call fails instead of creating the link's target.
    TRY_VOID(create_below(*ancestor, *parts, depth));

    fs::path target = *ancestor;
    for (std::size_t i = depth; i < parts->size(); ++i)
        target /= (*parts)[i];
    // Checked again after creating: a component may have been swapped for a link meanwhile.
    auto canonical = real_path(target);
    if (!canonical || !is_dir(*canonical) || !inside_any(*canonical, resolved_roots))
        return outside();
    return *canonical;
}

// ---- The proxy

namespace {

constexpr std::string_view k_target = "app_lib::canvas";
constexpr std::string_view k_bad_base = "Invalid Canvas base URL in Settings";
constexpr std::string_view k_bad_path = "Invalid Canvas API path";
constexpr std::string_view k_api_prefix = "/api/v1/";

bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

// True for names below `domain`, not for the domain itself. The dot before the suffix is required:
// "a.example.edu" is under "example.edu", "myexample.edu" is not.
bool ends_with_domain(std::string_view host, std::string_view domain) {
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Expects a hex digit, which percent_decoded checks beforehand; any other character gives a
// meaningless number.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return util::ascii_lower(c) - 'a' + 10;
}

// A path segment with its %XX escapes decoded; other bytes, a lone "%" included, stay as they are.
std::string percent_decoded(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && util::is_hex_digit(segment[i + 1]) &&
            util::is_hex_digit(segment[i + 2])) {
            out.push_back(static_cast<char>(hex_value(segment[i + 1]) * 16 + hex_value(segment[i + 2])));
            i += 2;
        } else {
            out.push_back(segment[i]);
        }
    }
    return out;
}

// A segment that a server would read as a step up, or as more than one segment, once it has decoded
// the escapes.
bool unsafe_segment(std::string_view raw) {
    // Judged after one round of decoding: "%2e%2E" is "..", and "a%2Fb" would be two segments. The
    // explicit length of 3 keeps the NUL in the set of characters searched for.
    const std::string decoded = percent_decoded(raw);
    return decoded == ".." || decoded.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos;
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+", every
// other byte is escaped in upper-case hex.
void form_encode(std::string& out, std::string_view text) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for bytes above 0x7F. "a
    // b&é" becomes "a+b%26%C3%A9".
    for (unsigned char c : text) {
        if (util::is_ascii_alnum(static_cast<char>(c)) || c == '*' || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(k_hex[c >> 4]);
            out.push_back(k_hex[c & 0xF]);
        }
    }
}

std::string reach_failure(std::string_view host, const net::Failure& failure) {
    return fmt::format("Couldn't reach {} ({})", host, net::reason(failure));
}

long long elapsed_ms(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The host is lowered before comparing, so the configured names have to be in lower case to match.
// The listed sites match exactly, the two domains only through names below them.
bool allowed_canvas_host(std::string_view host) {
    if (host.empty())
        return false;
    const std::string h = util::ascii_lower(host);
    for (auto site : config::k_canvas_sites)
        if (h == site)
            return true;
    return ends_with_domain(h, config::k_canvas_hosted_domain) ||
           ends_with_domain(h, config::k_default_university_domain);
}

// Accepts an https address with nothing but a host and perhaps a port. The origin is put together
// again from those parts and has no trailing slash; build_url adds it.
util::Result<BaseUrl> parse_base_url(std::string_view text) {
    const auto bad = [] { return util::err(std::string(k_bad_base)); };
    text = util::trim(text);
    // A "?" or "#" can only start a query or a fragment, an empty one included, which the parser
    // would not report.
    if (text.find_first_of("?#") != std::string_view::npos)
        return bad();
    auto url = net::parse_url(text);
    if (!url || url->scheme != "https" || !url->host || url->user || url->password || url->query ||
        url->fragment || url->path != "/" || !allowed_canvas_host(*url->host))
        return bad();
    BaseUrl base;
    base.host = *url->host;
    base.origin = url->port ? fmt::format("https://{}:{}", base.host, *url->port) : fmt::format("https://{}", base.host);
    return base;
}

// Checks the path as written, then again as resolved, because the text that is sent is the
// parser's and not the caller's. The caller's path may not hold a query of its own; parameters
// come through `query` and are encoded here.
util::Result<std::string> build_url(const BaseUrl& base, std::string_view path, std::span<const QueryPair> query) {
    const auto bad = [] { return util::err(std::string(k_bad_path)); };
    if (!path.starts_with(k_api_prefix) || path.find_first_of("#?\\") != std::string_view::npos)
        return bad();
    // Goes by code point rather than by byte, so that white space and control characters of more
    // than one byte are found too.
    for (std::size_t pos = 0; pos < path.size();) {
        if (util::space_length_at(path, pos) != 0)
            return bad();
        const util::CodePoint cp = util::code_point_at(path, pos);
        if (is_control(cp.value))
            return bad();
        pos += cp.length;
    }
    for (std::size_t pos = 0; pos <= path.size();) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        if (unsafe_segment(path.substr(pos, end - pos)))
            return bad();
        pos = end + 1;
    }
    // The prefix check guarantees a single leading slash followed by "api", so the path cannot be
    // taken for a "//host" reference; the host is compared all the same.
    auto url = net::resolve_url(base.origin + "/", path);
    if (!url || url->scheme != "https" || url->host != std::optional<std::string>(base.host) ||
        !url->path.starts_with(k_api_prefix) || url->query || url->fragment)
        return bad();
    // The resolved text is known to have no query or fragment, so the first pair can open one with
    // "?". The pairs per_page=50 and include[]=term give "?per_page=50&include%5B%5D=term".
    std::string out = std::move(url->text);
    for (std::size_t i = 0; i < query.size(); ++i) {
        out.push_back(i == 0 ? '?' : '&');
        form_encode(out, query[i].first);
        out.push_back('=');
        form_encode(out, query[i].second);
    }
    return out;
}

cmd::Json to_json(const CanvasResponse& r) {
    cmd::Json out = cmd::Json::object();
    out["status"] = r.status;
    out["body"] = r.body;
    out["link"] = r.link ? cmd::Json(*r.link) : cmd::Json(nullptr);
    return out;
}

// A value with a byte outside printable ASCII and tab is treated as if the header were absent,
// which keeps such bytes out of the JSON answers and the redirect handling.
std::optional<std::string> header_str(const net::Head& head, std::string_view name) {
    auto value = head.header(name);
    if (!value)
        return std::nullopt;
    for (unsigned char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return std::nullopt;
    return std::string(*value);
}

// Makes the answer from a complete body. Invalid UTF-8 is replaced before parsing, since the JSON
// library rejects it, and a leading "while(1);" is skipped. A body that is not JSON, an empty one
// included, is an error on a 2xx status; on any other status its first characters become the body,
// so that the caller still sees what the server said.
util::Result<CanvasResponse> into_response(std::uint16_t status, std::optional<std::string> link,
                                           std::string_view path, std::string_view body) {
    const std::string text = util::utf8_lossy(body);
    std::string_view json_text = text;
    if (json_text.starts_with("while(1);"))
        json_text.remove_prefix(9);
    CanvasResponse r;
    r.status = status;
    r.link = std::move(link);
    r.body = cmd::Json::parse(json_text, nullptr, false);
    if (!r.body.is_discarded())
        return r;
    if (status >= 200 && status <= 299) {
        std::string_view what = path;
        if (what.starts_with(k_api_prefix))
            what.remove_prefix(k_api_prefix.size());
        return util::err(fmt::format("Canvas returned non-JSON for {}", what));
    }
    r.body = std::string(util::first_chars(text, k_text_body_chars));
    return r;
}

// Succeeds whenever a complete answer arrives, whatever its status; callers look at `status`
// themselves. The URL is built and checked before the token is put into a header.
util::Result<CanvasResponse> request(const BaseUrl& base, const std::string& token, std::string_view method,
                                     std::string_view path, std::span<const QueryPair> query,
                                     const net::Options& options) {
    if (method != "GET")
        return util::err("Unsupported Canvas method");
    net::Request req;
    req.url = TRY(build_url(base, path, query));
    auto client = TRY(net::client(k_request_limit, options));
    req.headers = {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};

    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::optional<std::string> link;
    std::string body;
    // The sink writes into the locals above by reference, so they have to outlive the send. Go is
    // returned for every status because the body of an error answer is wanted too.
    net::FnSink sink(
        [&](const net::Head& head) {
            status = head.status;
            link = header_str(head, "Link");
            return net::Flow::Go;
        },
        [&](std::string_view piece) {
            body.append(piece);
            return net::Flow::Go;
        });
    const net::Sent sent = client.send(req, sink);
    // A body cut off midway is dropped here and never reaches the parser.
    if (!sent.complete())
        return util::err(reach_failure(base.host, sent.failure));
    // Only the path: the query may name what the student is looking at, and the token stays out.
    tlog::info(k_target, "GET {} {} {}ms", path, status, elapsed_ms(start));
    return into_response(static_cast<std::uint16_t>(status), std::move(link), path, body);
}

// ---- The file download

namespace {

constexpr std::string_view k_unexpected_host = "Canvas sent a download link to an unexpected host";
constexpr std::string_view k_too_large = "That file is larger than 200 MB";

std::string write_failure(std::string_view error) { return fmt::format("Couldn't write the file ({})", error); }

// Downloads that resolve to the same final path take turns from the partial file's check to the
// rename. Without this, a double click starts two downloads that delete each other's partial file,
// and one of them reports success over a file the other cut short.
class PathTurns {
  public:
    // Holds one key from its construction to its destruction, so every way out of download() gives
    // the turn back. It is not copyable, as a second copy would release the key twice.
    class Turn {
      public:
        Turn(PathTurns& owner, std::string key) : m_owner(owner), m_key(std::move(key)) {}
        ~Turn() { m_owner.release(m_key); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        PathTurns& m_owner;
        std::string m_key;
    };

    std::unique_ptr<Turn> take(std::string key) {
        std::unique_lock lock(m_mutex);
        // Waiting and inserting happen under one lock, so two callers cannot both find the key
        // free. Callers with different keys do not wait for each other.
        m_free.wait(lock, [&] { return !m_held.contains(key); });
        m_held.insert(key);
        return std::make_unique<Turn>(*this, std::move(key));
    }

  private:
    void release(const std::string& key) {
        {
            std::lock_guard lock(m_mutex);
            m_held.erase(key);
        }
        // All waiters are woken because they may be waiting for different keys; waking a single
        // one could pick a caller whose key is still held.
        m_free.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_free;
    std::set<std::string> m_held;
};

PathTurns& path_turns() {
    static PathTurns turns;
    return turns;
}

// The answer to one GET of the download: a redirect's location, or the file streamed into the partial
// file, created only once a success has arrived and the destination has passed its checks.
class Receiver final : public net::Sink {
  public:
    enum class Problem { None, TooLarge, Destination, Write };

    // Keeps references to both paths, so they must outlive the receiver.
    Receiver(const fs::path& final_path, const fs::path& part_path, std::uint64_t max_bytes)
        : m_final(final_path), m_part_path(part_path), m_max(max_bytes) {}
    // Covers every way out: a partial file that finish() has not handed over is removed.
    ~Receiver() override { discard(); }

    // Stays 0 until a response head arrives, which download() reads as no answer at all.
    int status = 0;
    std::optional<std::string> location;
    std::optional<std::string> content_type;
    Problem problem = Problem::None;
    std::string error;
    std::uint64_t total = 0;

    net::Flow head(const net::Head& head) override {
        status = head.status;
        if (status >= 300 && status <= 399) {
            location = header_str(head, "Location");
            return net::Flow::Stop;
        }
        if (status < 200 || status > 299)
            return net::Flow::Stop;
        // Refuses early when the announced length is over the limit. The header may be missing or
        // wrong, so piece() counts the bytes as well.
        if (auto length = head.header("Content-Length")) {
            if (auto n = net::parse_length(*length); n && *n > m_max)
                return fail(Problem::TooLarge);
        }
        content_type = header_str(head, "Content-Type");
        if (!refuse_symlink_or_dir(m_final).ok() || !refuse_symlink_or_dir(m_part_path).ok())
            return fail(Problem::Destination);
        // A partial file left by an earlier run that failed to rename.
        struct stat st;
        if (::lstat(m_part_path.c_str(), &st) == 0)
            ::unlink(m_part_path.c_str());
        // O_EXCL makes the open fail if anything has appeared at the path since the unlink, and
        // O_NOFOLLOW keeps it from going through a link. The mode is cut down by the umask.
        m_fd.reset(::open(m_part_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (m_fd.get() < 0)
            return fail(Problem::Write, util::os_error(errno));
        return net::Flow::Go;
    }

    net::Flow piece(std::string_view bytes) override {
        if (bytes.empty())
            return net::Flow::Go;
        total += bytes.size();
        // Checked before writing, so the file never grows past the limit; a file of exactly m_max
        // bytes passes.
        if (total > m_max)
            return fail(Problem::TooLarge);
        while (!bytes.empty()) {
            // write may take fewer bytes than it was given, so the rest is offered again; a call
            // interrupted by a signal is simply repeated.
            const ssize_t n = ::write(m_fd.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(Problem::Write, util::os_error(errno));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return net::Flow::Go;
    }

    // Closes the partial file and hands it over for the rename; on failure it is gone.
    util::Result<void> finish() {
        // close can report a write error that earlier calls did not, so its result counts. The
        // descriptor is released rather than reset, which leaves the destructor nothing to discard
        // and keeps the file for the rename.
        if (::close(m_fd.release()) != 0) {
            const int code = errno;
            ::unlink(m_part_path.c_str());
            return util::err(util::os_error(code));
        }
        return {};
    }

    // Removes the partial file when this answer created it and it was not handed over.
    void discard() {
        // An open descriptor is the sign that this receiver created the file. Without one nothing
        // is unlinked, so a file that was refused or could not be opened is not touched.
        if (m_fd.get() < 0)
            return;
        m_fd.reset();
        ::unlink(m_part_path.c_str());
    }

  private:
    // Records the reason for download() to report and removes the partial file. Callers turn errno
    // into text in the argument, before the close and unlink here can change it.
    net::Flow fail(Problem p, std::string why = {}) {
        problem = p;
        error = std::move(why);
        discard();
        return net::Flow::Stop;
    }

    const fs::path& m_final;
    const fs::path& m_part_path;
    std::uint64_t m_max;
    util::Fd m_fd;
};

struct FileInfo {
    std::string url;
    bool locked = false;
    std::optional<std::uint64_t> size;
    std::string display_name;
    std::string content_type;
};

// Reads the file's details leniently: a missing field or one of the wrong type leaves its default.
// An empty url is later reported as a locked file, and a negative or fractional size counts as
// unknown.
FileInfo file_info(const cmd::Json& body) {
    FileInfo info;
    if (!body.is_object())
        return info;
    auto text = [&](const char* key) {
        auto it = body.find(key);
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    info.url = text("url");
    info.display_name = text("display_name");
    info.content_type = text("content-type");
    if (auto it = body.find("locked"); it != body.end())
        info.locked = it->is_boolean() && it->get<bool>();
    if (auto it = body.find("size"); it != body.end()) {
        if (it->is_number_unsigned())
            info.size = it->get<std::uint64_t>();
        else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
            info.size = static_cast<std::uint64_t>(it->get<std::int64_t>());
    }
    return info;
}

} // namespace

cmd::Json to_json(const DownloadResult& r) {
    cmd::Json out = cmd::Json::object();
    out["path"] = r.path;
    out["bytes"] = r.bytes;
    out["content_type"] = r.content_type;
    return out;
}

// Allows the configured site, any host that could be a Canvas site, and names below the file
// domains.
bool allowed_download_host(std::string_view host, std::string_view canvas_host) {
    if (host.empty())
        return false;
    const std::string h = util::ascii_lower(host);
    if (h == util::ascii_lower(canvas_host) || allowed_canvas_host(h))
        return true;
    for (auto domain : config::k_canvas_file_domains)
        if (ends_with_domain(h, domain))
            return true;
    return false;
}

// Applied to the first link and to each redirect target. The message names the host when there is
// one, never the whole URL, which can carry a signature in its query.
util::Result<void> download_url_ok(std::string_view url, std::string_view canvas_host) {
    auto parts = net::parse_url(url);
    if (!parts || !parts->host)
        return util::err(std::string(k_unexpected_host));
    if (parts->scheme == "https" && !parts->user && !parts->password &&
        allowed_download_host(*parts->host, canvas_host))
        return {};
    return util::err(fmt::format("{} ({})", k_unexpected_host, *parts->host));
}

// Turns any text into a single file name. "../../etc/passwd" loses its slashes and repeated dots
// to become ".etcpasswd", then its leading dot, leaving "etcpasswd". Lengths are counted in bytes,
// not characters.
std::string sanitize_filename(std::string_view name, std::uint64_t file_id) {
    const std::string text = util::utf8_lossy(name);
    // Control characters and separators out; runs of dots as one.
    std::string kept;
    for (std::size_t pos = 0; pos < text.size();) {
        const util::CodePoint cp = util::code_point_at(text, pos);
        const std::string_view ch(text.data() + pos, cp.length);
        pos += cp.length;
        if (is_control(cp.value) || cp.value == '/' || cp.value == '\\')
            continue;
        if (cp.value == '.' && kept.ends_with('.'))
            continue;
        kept.append(ch);
    }
    // White space and dots off both ends, in any mix.
    std::string_view out = kept;
    // Taking off a dot can uncover white space and the other way round, so the passes go on until
    // one changes nothing: "x. ." becomes "x. ", then "x".
    for (;;) {
        const std::size_t before = out.size();
        out = util::trim(out);
        while (out.starts_with('.'))
            out.remove_prefix(1);
        while (out.ends_with('.'))
            out.remove_suffix(1);
        if (out.size() == before)
            break;
    }
    std::string result(out);

    constexpr std::size_t k_max = 150;
    constexpr std::size_t k_max_extension = 12;
    if (result.size() > k_max) {
        std::string extension;
        std::size_t room = k_max;
        // Keeps a short extension, 12 bytes at most with its dot, when the name is cut. A 200-byte
        // name ending in ".pdf" keeps 146 bytes of its front and the 4 of the extension. A longer
        // ending is cut like the rest of the name.
        if (const auto dot = result.rfind('.'); dot != std::string::npos && dot != 0 &&
                                                result.size() - dot <= k_max_extension) {
            extension = result.substr(dot);
            room = k_max - extension.size();
        }
        // Back to a character boundary: never between a lead byte and its continuation bytes.
        std::size_t cut = std::min(room, result.size());
        // With room 146 and a two-byte character at bytes 145 and 146, byte 146 is a continuation
        // byte, so the cut moves back to 145 and the whole character is dropped.
        while (cut > 0 && cut < result.size() && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80)
            --cut;
        result = std::string(util::trim_end(std::string_view(result).substr(0, cut))) + extension;
    }

    // Device names that other systems will not open as files, with or without an extension.
    std::string stem = util::ascii_lower(result.substr(0, result.find('.')));
    static constexpr std::array<std::string_view, 22> k_devices = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
    };
    // The stem ends at the first dot, so "NUL.tar.gz" becomes "_NUL.tar.gz" while "console.txt"
    // stays as it is.
    if (std::find(k_devices.begin(), k_devices.end(), stem) != k_devices.end())
        result = "_" + result;

    // Reached when nothing usable was left, for instance from "..." or "/".
    if (result.empty())
        return fmt::format("file-{}", file_id);
    return result;
}

// Uses lstat so that a link is seen as itself and not as its target. A path that cannot be
// examined passes, which covers the usual case of no file there yet; an existing ordinary file
// passes too and is replaced by the rename.
util::Result<void> refuse_symlink_or_dir(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))
        return outside();
    return {};
}

util::Result<DownloadResult> download(const BaseUrl& base, const std::string& token, std::uint64_t file_id,
                                      const fs::path& dest_dir, const std::optional<std::string>& filename,
                                      std::span<const fs::path> roots, const Fetch& fetch) {
    // Comes before any request, so a refused destination costs no network traffic. The folder is
    // created here and stays even when a later step fails.
    const fs::path dir = TRY(confine_dest(dest_dir, roots));

    const CanvasResponse meta = TRY(request(base, token, "GET", fmt::format("/api/v1/files/{}", file_id), {}, fetch.net));
    if (meta.status == 401)
        return util::err("Canvas rejected the token (401). Check it in Settings or make a new one.");
    if (meta.status < 200 || meta.status > 299)
        return util::err(fmt::format("Canvas returned {} for files/{}", meta.status, file_id));
    const FileInfo info = file_info(meta.body);
    if (info.locked || info.url.empty())
        return util::err("That file is locked in Canvas");
    if (info.size && *info.size > fetch.max_bytes)
        return util::err(std::string(k_too_large));
    // The caller's name and Canvas's display name both go through the same filter, since either
    // becomes part of a path.
    const std::string name = sanitize_filename(filename ? *filename : info.display_name, file_id);

    auto client = TRY(net::client_builder(fetch.net).read_timeout(k_read_gap).build());
    auto first = net::parse_url(info.url);
    if (!first)
        return util::err(std::string(k_unexpected_host));
    const auto start = std::chrono::steady_clock::now();

    const fs::path final_path = dir / name;
    const fs::path part_path = dir / (name + ".part");
    // The key is built on the canonical folder, so different spellings of one destination share a
    // turn. It is declared outside the loop and therefore outlives each receiver, whose clean-up
    // of the partial file happens while the turn is still held.
    const auto turn = path_turns().take(final_path.native());

    std::string current = first->text;
    int redirects = 0;
    for (;;) {
        // Redirects come back to this check, so no request goes to a host that has not passed it.
        TRY_VOID(download_url_ok(current, base.host));
        const std::string host = net::parse_url(current)->host.value_or("");
        // No header of its own: the token never goes to a file host, nor to the Canvas site here.
        net::Request req;
        req.url = current;
        Receiver receiver(final_path, part_path, fetch.max_bytes);
        const net::Sent sent = client.send(req, receiver);
        const int status = receiver.status;
        if (status == 0)
            return util::err(reach_failure(host, sent.failure));
        if (status >= 300 && status <= 399) {
            const auto again = [&] { return util::err(fmt::format("Canvas returned {} for the file download", status)); };
            // Up to k_max_redirects redirects are followed; one more, or one without a usable
            // Location, ends the download with the status.
            if (!receiver.location || ++redirects > k_max_redirects)
                return again();
            // Location may be relative, so it is resolved against the URL that sent it, not
            // against the first one.
            auto next = net::resolve_url(current, *receiver.location);
            if (!next)
                return util::err(std::string(k_unexpected_host));
            current = std::move(next->text);
            continue;
        }
        if (status < 200 || status > 299)
            return util::err(fmt::format("Canvas returned {} for the file download", status));

        // Looked at before sent.complete(): the receiver's refusal is what stopped the transfer,
        // and it should be reported as such rather than as a host that could not be reached.
        switch (receiver.problem) {
        case Receiver::Problem::TooLarge:
            return util::err(std::string(k_too_large));
        case Receiver::Problem::Destination:
            return outside();
        case Receiver::Problem::Write:
            return util::err(write_failure(receiver.error));
        case Receiver::Problem::None:
            break;
        }
        if (!sent.complete()) {
            receiver.discard();
            return util::err(reach_failure(host, sent.failure));
        }
        if (auto closed = receiver.finish(); !closed.ok())
            return util::err(write_failure(closed.error()));
        // The file is closed and complete before it takes its final name, so nobody sees a
        // half-written one there. Both paths are in the same folder, which lets rename replace an
        // older file in one step.
        if (::rename(part_path.c_str(), final_path.c_str()) != 0)
            return util::err(write_failure(util::os_error(errno)));

        tlog::info(k_target, "GET files/{} download 200 {}ms {}B", file_id, elapsed_ms(start), receiver.total);
        DownloadResult result;
        result.path = util::utf8_lossy(final_path.native());
        result.bytes = receiver.total;
        // The file host's own header wins; Canvas's record fills in when it is absent or
        // unreadable.
        result.content_type = receiver.content_type.value_or(info.content_type);
        return result;
    }
}

// ---- Commands

namespace {

struct Site {
    BaseUrl base;
    std::string token;
};

// The configured site and the stored token, read afresh for every call.
util::Result<Site> site(const App& app, secrets::Keyring& keyring) {
    Site s;
    // An invalid address is reported before the keyring is asked for anything.
    s.base = TRY(parse_base_url(settings::load(app).canvas_base_url));
    auto token = TRY(keyring.get("canvas_token"));
    if (!token)
        return util::err("Add your Canvas token in Settings");
    s.token = std::move(*token);
    return s;
}

} // namespace

// The commands hold the keyring by reference, so it must outlive the table; `fetch` is copied into
// each of them. Arguments are read first, so a malformed call fails without touching the settings
// or the keyring.
void register_commands(cmd::Table& table, secrets::Keyring& keyring, Fetch fetch) {
    using cmd::Args;
    table.add("canvas_request", cmd::Mode::Async, [&keyring, fetch](const Args& a) -> cmd::Outcome {
        auto method = TRY(a.req<std::string>("method"));
        auto path = TRY(a.req<std::string>("path"));
        auto query = TRY(a.req<std::vector<QueryPair>>("query"));
        auto s = TRY(site(a.app(), keyring));
        return cmd::ok(to_json(TRY(request(s.base, s.token, method, path, query, fetch.net))));
    });
    table.add("canvas_download", cmd::Mode::Async, [&keyring, fetch](const Args& a) -> cmd::Outcome {
        auto file_id = TRY(a.req<std::uint64_t>("fileId"));
        auto dest_dir = TRY(a.req<std::string>("destDir"));
        auto filename = TRY(a.opt<std::string>("filename"));
        auto s = TRY(site(a.app(), keyring));
        // The notes folder first, then the data folder; one that is not known is left out.
        std::vector<fs::path> roots;
        if (auto vault = settings::vault_root(a.app()))
            roots.emplace_back(*vault);
        if (!a.app().paths().app_data.empty())
            roots.push_back(a.app().paths().app_data);
        return cmd::ok(to_json(TRY(download(s.base, s.token, file_id, dest_dir, filename, roots, fetch))));
    });
}

} // namespace canvas
