/*
 * Sends requests through libcurl and turns its callbacks into calls on the caller's Sink. A
 * builder collects settings, build tries them once, and each send applies them again to a fresh
 * handle, so nothing carries over from one request to the next. While curl_easy_perform runs, the
 * header, body and progress callbacks share one Transfer, whose flags send reads afterwards to
 * tell a stop, a time-out and a failure apart. send_capped and send_prefix sit on top of send with
 * sinks that collect a bounded body.
 */
#include "net.h"

#include "log.h"
#include "util/files.h"
#include "util/text.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

namespace net {

namespace {

constexpr std::string_view k_target = "app_lib::net";

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Owns the string curl_url_get allocates. curl_free ignores null, so it may also be destroyed
// unfilled.
struct CurlText {
    char* p = nullptr;
    ~CurlText() { curl_free(p); }
};

// call_once makes threads that build their first clients together wait for the one initialization.
// send relies on it without calling it, since a Client originates only in build.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// On failure curl_slist_append returns null and leaves the old list as it was, still owned by
// `list`.
bool append(Slist& list, const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next)
        return false;
    (void)list.release();
    // For a list that already has entries, `next` is the same head pointer as before. Without the
    // release above, reset would free the very list it is about to hold.
    list.reset(next);
    return true;
}

// Line ends are stripped from the back too, so the bare "\r\n" that closes a head comes out empty,
// which is how on_header recognizes it.
std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A header name is an HTTP token; a value is visible ASCII, blanks and tabs. Anything else could end
// the header early or smuggle another one in, so such a request is refused before it is sent.
bool valid_name(std::string_view name) {
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
        // strchr also matches the terminating null of its search string, so a zero byte would pass
        // as `ok` without the second test.
        if (!ok || c == 0)
            return false;
    }
    return true;
}

// An empty value passes; send gives it a special form. Bytes above 0x7e are refused, so a caller
// has to encode non-ASCII text first.
bool valid_value(std::string_view value) {
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return false;
    return true;
}

// Wraps one cause as a Request-stage failure without a time-out, so reason() returns that text
// word for word.
Failure refused(std::string cause) {
    return Failure{false, Failure::Stage::Request, {std::move(cause)}};
}

// Picks out the codes for proxy, name lookup, connection and TLS set-up. A time-out while
// connecting is not among them: it is reported through `timed_out` with the Request stage.
bool connect_stage(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_PROXY:
        return true;
    default:
        return false;
    }
}

// Everything one transfer needs inside libcurl's callbacks.
struct Transfer {
    CURL* easy = nullptr;
    Sink* sink = nullptr;
    const Cancel* cancel = nullptr;
    // Unset means that gaps between pieces are not limited.
    std::optional<Duration> read_timeout;
    // Starts at construction, so the first gap also covers connecting and waiting for the first
    // header line.
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    Head head;
    // Set once the final head is complete, just before the sink receives it.
    bool head_done = false;
    // Set when the sink or a Cancel ends the transfer. libcurl reports such an end as an error, so
    // this flag is what separates it from a real failure.
    bool stopped = false;
    bool read_timed_out = false;

    void touch() { last_activity = std::chrono::steady_clock::now(); }
};

// libcurl hands over one complete header line per call. Any return value other than `n` aborts the
// transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->touch();
    // Lines after the head are trailers of a chunked body; nobody here reads them.
    if (t->head_done)
        return n;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim answer (100 Continue) or the final one starts over.
        t->head = Head{};
        return n;
    }
    if (trim_ows(line).empty()) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        // The blank line of an interim answer ends only that head. After a 100 followed by a 200,
        // the sink is told of the 200 alone.
        if (status >= 100 && status < 200)
            return n;
        t->head.status = static_cast<int>(status);
        t->head_done = true;
        if (t->sink->head(t->head) == Flow::Stop) {
            t->stopped = true;
            return 0;
        }
        return n;
    }
    const auto colon = line.find(':');
    // The split is at the first colon, so "Date: 10:30" gives the name "Date" and the value
    // "10:30". A line without a colon is dropped.
    if (colon != std::string_view::npos)
        t->head.headers.push_back(
            {std::string(trim_ows(line.substr(0, colon))), std::string(trim_ows(line.substr(colon + 1)))});
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->touch();
    // Returning 0 here equals `n` and lets the transfer go on; the sink does not get to see an
    // empty piece.
    if (n == 0)
        return 0;
    // `n` is above zero from here on, so returning 0 is a mismatch that makes libcurl abort.
    if (t->sink->piece(std::string_view(data, n)) == Flow::Stop) {
        t->stopped = true;
        return 0;
    }
    return n;
}

// Called often while a transfer runs, also while nothing arrives: the place to notice a cancel and a
// gap between pieces that has grown too long.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // Asked before the gap check, so a transfer that is both cancelled and overdue ends as Stopped
    // rather than timed out.
    if (t->cancel && t->cancel->cancelled()) {
        t->stopped = true;
        return 1;
    }
    if (t->read_timeout && std::chrono::steady_clock::now() - t->last_activity > *t->read_timeout) {
        t->read_timed_out = true;
        return 1;
    }
    return 0;
}

// The settings every request of a client shares. False when the library refuses one of them.
bool configure(CURL* h, std::optional<Duration> timeout, const std::string& roots_pem,
               const std::vector<std::string>& connect_to, bool no_proxy, Slist& connect_list,
               const std::vector<std::string>& resolve, Slist& resolve_list) {
    bool ok = true;
    // Later settings are still applied after a refusal; `ok` just stays false, and callers test it
    // once at the end.
    auto set = [&ok](CURLcode rc) { ok = ok && rc == CURLE_OK; };
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(k_user_agent).c_str()));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(k_connect_timeout.count())));
    set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    // Without this, libcurl sets no overall limit and only the connect time-out applies.
    if (timeout)
        set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout->count())));
    if (!roots_pem.empty()) {
        // CURL_BLOB_COPY makes libcurl take its own copy, so this local may go out of scope.
        // Clearing CAPATH afterwards keeps a default certificate directory from adding roots to
        // the given ones.
        curl_blob blob{const_cast<char*>(roots_pem.data()), roots_pem.size(), CURL_BLOB_COPY};
        set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob));
        set(curl_easy_setopt(h, CURLOPT_CAPATH, nullptr));
    }
    // libcurl keeps only the pointer to this list and to the resolve list below. That is why the
    // caller owns both and must hold them until the transfer is over.
    if (!connect_to.empty()) {
        for (const auto& m : connect_to)
            if (!append(connect_list, m))
                ok = false;
        set(curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_list.get()));
    }
    // "*" matches every host, which turns off any proxy, including one named in the environment.
    if (no_proxy)
        set(curl_easy_setopt(h, CURLOPT_NOPROXY, "*"));
    if (!resolve.empty()) {
        for (const auto& r : resolve)
            if (!append(resolve_list, r))
                ok = false;
        set(curl_easy_setopt(h, CURLOPT_RESOLVE, resolve_list.get()));
    }
    return ok;
}

} // namespace

std::string reason(const Failure& failure) {
    if (failure.timed_out)
        return "timed out";
    if (!failure.causes.empty())
        return failure.causes.back();
    return failure.stage == Failure::Stage::Connect ? "connection failed" : "request failed";
}

// The view points into `headers` and is valid only while this Head lives and its headers stay
// unchanged.
std::optional<std::string_view> Head::header(std::string_view name) const {
    for (const auto& h : headers)
        if (util::iequals(h.name, name))
            return std::string_view(h.value);
    return std::nullopt;
}

std::optional<std::uint64_t> parse_length(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    return util::parse_u64(text);
}

Options from_environment() {
    Options o;
#ifdef TUVORA_TEST_BUILD
    if (const char* file = std::getenv("TUVORA_TEST_CA_FILE"); file && *file) {
        // When the file is unreadable or empty, `roots_pem` stays empty and configure leaves the
        // default roots in place.
        if (auto text = util::read_text(file); text && !text->empty())
            o.roots_pem = std::move(*text);
        else
            tlog::warn(k_target, "could not read the test roots from {}", file);
    }
    if (const char* map = std::getenv("TUVORA_TEST_CONNECT_TO"); map && *map) {
        std::string_view rest(map);
        while (!rest.empty()) {
            // With "x,,y" the passes take "x", an empty item that is skipped, then "y". When no
            // comma is left, substr takes the whole rest and the loop ends.
            const auto comma = rest.find(',');
            auto item = rest.substr(0, comma);
            if (!item.empty())
                o.connect_to.emplace_back(item);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
#endif
    return o;
}

// Zero reaches libcurl as "no limit". The read time-out differs: a gap of zero is exceeded almost
// at once and ends the transfer.
ClientBuilder& ClientBuilder::timeout(Duration limit) {
    m_timeout = limit;
    return *this;
}

ClientBuilder& ClientBuilder::read_timeout(Duration gap) {
    m_read_timeout = gap;
    return *this;
}

// A second call replaces the earlier roots, whereas connect_to and resolve add an entry with each
// call.
ClientBuilder& ClientBuilder::roots_pem(std::string pem) {
    m_roots_pem = std::move(pem);
    return *this;
}

ClientBuilder& ClientBuilder::connect_to(std::string mapping) {
    m_connect_to.push_back(std::move(mapping));
    return *this;
}

ClientBuilder& ClientBuilder::no_proxy() {
    m_no_proxy = true;
    return *this;
}

ClientBuilder& ClientBuilder::resolve(std::string entry) {
    m_resolve.push_back(std::move(entry));
    return *this;
}

util::Result<Client> ClientBuilder::build() const {
    global_init();
    // Settings are applied afresh to each request's handle; here they are tried once so that a
    // setting the library refuses fails the build rather than the first request.
    Easy h(curl_easy_init());
    Slist connect_list, resolve_list;
    if (!h || !configure(h.get(), m_timeout, m_roots_pem, m_connect_to, m_no_proxy, connect_list, m_resolve,
                         resolve_list))
        return util::err("builder error");
    // The client takes a copy of the settings, so the builder can be changed and built again
    // without affecting it.
    return Client(*this);
}

ClientBuilder client_builder(const Options& options) {
    ClientBuilder b;
    if (!options.roots_pem.empty())
        b.roots_pem(options.roots_pem);
    for (const auto& m : options.connect_to)
        b.connect_to(m);
    return b;
}

// Leaves the read time-out unset; a caller that needs one goes through client_builder.
util::Result<Client> client(Duration limit, const Options& options) {
    return client_builder(options).timeout(limit).build();
}

// Blocks the calling thread until the transfer ends, and the sink is called on that thread. The
// client is only read, so several threads may send through one client, each with its own sink.
Sent Client::send(const Request& request, Sink& sink, const Cancel* cancel) const {
    auto failed = [](Failure f) { return Sent{Sent::End::Failed, std::move(f)}; };

    // Only https leaves the program; anything else is refused before a connection is even tried.
    Url url(curl_url());
    // The flag lets a URL with a scheme unknown to libcurl parse, so it reaches the scheme check
    // below and gets that more exact refusal.
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return failed(refused("invalid URL"));
    CurlText scheme;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.p, 0) != CURLUE_OK || !scheme.p ||
        util::ascii_lower(scheme.p) != "https")
        return failed(refused("URL scheme is not allowed"));

    Slist headers;
    bool has_expect = false;
    for (const auto& h : request.headers) {
        if (!valid_name(h.name))
            return failed(refused("invalid HTTP header name"));
        if (!valid_value(h.value))
            return failed(refused("failed to parse header value"));
        // A caller's own Expect header is kept; otherwise the bare "Expect:" added after the loop
        // removes the one libcurl would send.
        if (util::iequals(h.name, "Expect"))
            has_expect = true;
        // libcurl reads "Name:" with nothing after it as an order to drop the header. "Name;" is
        // its form for sending a header with an empty value.
        if (!append(headers, h.value.empty() ? h.name + ";" : h.name + ": " + h.value))
            return failed(refused("builder error"));
    }
    // curl would otherwise wait for "100 Continue" before sending a large body.
    if (!has_expect && !append(headers, "Expect:"))
        return failed(refused("builder error"));

    Easy h(curl_easy_init());
    Slist connect_list, resolve_list;
    const auto& s = m_settings;
    if (!h || !configure(h.get(), s.m_timeout, s.m_roots_pem, s.m_connect_to, s.m_no_proxy, connect_list,
                         s.m_resolve, resolve_list))
        return failed(refused("builder error"));

    Transfer t;
    t.easy = h.get();
    t.sink = &sink;
    t.cancel = cancel;
    t.read_timeout = s.m_read_timeout;
    // Zeroed so that an empty first byte after the transfer means libcurl wrote no message.
    char errbuf[CURL_ERROR_SIZE] = {};

    bool ok = true;
    auto set = [&ok](CURLcode rc) { ok = ok && rc == CURLE_OK; };
    set(curl_easy_setopt(h.get(), CURLOPT_URL, request.url.c_str()));
    set(curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, errbuf));
    set(curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, on_header));
    set(curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &t));
    set(curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, on_body));
    set(curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, on_progress));
    set(curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, &t));
    set(curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L));
    // Method names are compared exactly, so "get" would take the body branch. POSTFIELDS keeps
    // only a pointer, so the request must stay unchanged until the transfer ends; the explicit
    // size lets the body contain zero bytes.
    if (request.method == "GET") {
        set(curl_easy_setopt(h.get(), CURLOPT_HTTPGET, 1L));
    } else if (request.method == "HEAD") {
        set(curl_easy_setopt(h.get(), CURLOPT_NOBODY, 1L));
    } else {
        set(curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size())));
        set(curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, request.body.data()));
        // POSTFIELDS has already made this a POST. For PUT, say, only the method word is replaced
        // and the body goes out the same way.
        if (request.method != "POST")
            set(curl_easy_setopt(h.get(), CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    }
    if (!ok)
        return failed(refused("builder error"));

    const CURLcode rc = curl_easy_perform(h.get());
    // Error statuses are not failures at this level: a 404 with its whole body counts as Complete,
    // and the caller judges the status.
    if (rc == CURLE_OK) {
        // Ensures that Complete implies the sink has received a head.
        if (!t.head_done)
            return failed(refused("the answer ended before its headers"));
        return Sent{};
    }
    // Has to come before the failure is built, since a deliberate stop also arrives here as an
    // error code.
    if (t.stopped)
        return Sent{Sent::End::Stopped, {}};

    Failure f;
    // A gap that grew too long is seen by libcurl as an abort by callback, so it needs its own
    // flag. The connect and overall limits arrive as CURLE_OPERATION_TIMEDOUT.
    f.timed_out = t.read_timed_out || rc == CURLE_OPERATION_TIMEDOUT;
    // Once a head is complete the connection evidently worked, so whatever the code, the failure
    // counts as Request.
    f.stage = !t.head_done && connect_stage(rc) ? Failure::Stage::Connect : Failure::Stage::Request;
    // The buffer usually holds more detail than the fixed text for the code, which is the
    // fallback.
    f.causes.emplace_back(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
    if (f.stage == Failure::Stage::Connect) {
        long os_errno = 0;
        // Added last, the system's error becomes the innermost cause and therefore the one
        // reason() reports.
        if (curl_easy_getinfo(h.get(), CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0)
            f.causes.push_back(util::os_error(static_cast<int>(os_errno)));
    }
    tlog::debug(k_target, "{} failed: {}", request.method, reason(f));
    return failed(std::move(f));
}

Capped send_capped(const Client& client, const Request& request, std::size_t max_body) {
    const auto start = std::chrono::steady_clock::now();
    Capped out;
    // send reports only that the sink stopped; this records that size was the cause.
    bool oversized = false;
    FnSink sink(
        [&](const Head& head) {
            out.status = head.status;
            out.headers = head.headers;
            if (auto length = head.header("Content-Length")) {
                // With a limit of 1000, an announced 1000 is accepted and 1001 stops before any
                // body is collected. A missing or unreadable length passes, leaving the check to
                // the pieces. The same test keeps the reservation below within the limit.
                if (auto n = parse_length(*length); n && *n > max_body) {
                    oversized = true;
                    return Flow::Stop;
                } else if (n) {
                    // Room for the announced body at once: growing by doubling would hold up to three
                    // times its size while the last piece is copied over.
                    out.body.reserve(static_cast<std::size_t>(*n));
                }
            }
            return Flow::Go;
        },
        [&](std::string_view piece) {
            // Tested before appending, so the body never exceeds the limit: with 900 of 1000 bytes
            // held, a piece of 101 is refused whole.
            if (out.body.size() + piece.size() > max_body) {
                oversized = true;
                return Flow::Stop;
            }
            out.body.append(piece);
            return Flow::Go;
        });
    const Sent sent = client.send(request, sink);
    out.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The status is still 0 only if no head reached the sink, so this case comes before the ones
    // that presume an answer.
    if (out.status == 0) {
        out.kind = Capped::Kind::Offline;
        out.failure = sent.failed() ? sent.failure : Failure{};
    } else if (oversized) {
        out.kind = Capped::Kind::Oversized;
    } else if (!sent.complete()) {
        // The answer broke off after its head: say why, as for an answer that never came.
        out.kind = Capped::Kind::Offline;
        out.failure = sent.failed() ? sent.failure : Failure{};
    } else {
        out.kind = Capped::Kind::Answer;
    }
    // A partial body is dropped so it can't pass for a whole one; the status and headers stay.
    if (out.kind != Capped::Kind::Answer)
        out.body.clear();
    return out;
}

Prefix send_prefix(const Client& client, const Request& request, std::size_t max_body) {
    const auto start = std::chrono::steady_clock::now();
    Prefix out;
    // Marks a stop made because the limit was reached, which send alone would report merely as
    // Stopped.
    bool full = false;
    FnSink sink(
        [&](const Head& head) {
            out.status = head.status;
            out.headers = head.headers;
            // With a limit of 0 the head is all that is wanted, so the transfer ends here and
            // still counts as complete.
            return max_body == 0 ? (full = true, Flow::Stop) : Flow::Go;
        },
        [&](std::string_view piece) {
            // With a limit of 10 and 8 bytes held, room is 2: a piece of 5 adds its first 2 bytes
            // and stops the transfer. A piece of exactly 2 stops it as well, without waiting to
            // learn whether more would follow.
            const std::size_t room = max_body - out.body.size();
            out.body.append(piece.substr(0, room));
            if (piece.size() < room)
                return Flow::Go;
            full = true;
            return Flow::Stop;
        });
    const Sent sent = client.send(request, sink);
    out.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    out.complete = sent.complete() || full;
    if (sent.failed())
        out.failure = sent.failure;
    if (out.status == 0)
        out.body.clear();
    return out;
}

} // namespace net
