/*
 * Downloads a calendar from a link after checking the link, its host and the addresses behind it.
 * Service::fetch brings the link into one form, loads the stored approvals, passes the gate, asks
 * for consent when the host is new, and hands over to fetch_hops, which checks the addresses
 * afresh for each redirect. The approved hosts, the recent fetch times and the number of hosts
 * asked about live in one GateState behind m_gate. The stored approvals must be merged before the
 * gate runs, or a host approved in an earlier run would be asked about again.
 */
#include "ics.h"

#include "log.h"
#include "net/url.h"
#include "util/files.h"
#include "util/text.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

namespace ics {
namespace {

constexpr std::string_view k_target = "app_lib::ics";

// Lets through only https links that have a host and carry no user name or password. A webcal link
// must have had its scheme replaced by now, as normalise_url does.
util::Result<Url> from_parts(const net::UrlParts& parts) {
    const util::Error bad = util::err(std::string(k_bad_link));
    if (parts.scheme != "https" || parts.user || parts.password || !parts.host)
        return bad;
    Url url;
    url.host = *parts.host; // lower case: compared, pinned and shown so
    if (parts.port) {
        // The range is tested before the cast to 16 bits, which would wrap: 65979 would turn into
        // 443.
        auto n = net::parse_length(*parts.port);
        if (!n || *n == 0 || *n > 65535)
            return bad;
        // An explicit 443 is dropped, so the link gives the same text and the same approval key
        // with or without it.
        if (*n != 443)
            url.port = static_cast<std::uint16_t>(*n);
    }
    // The link as every later step uses it: lower-case host, no default port.
    url.text = "https://" + url.host + (url.port ? fmt::format(":{}", *url.port) : "") + parts.path;
    // Presence is tested, not length, so a query that is present but empty keeps its question
    // mark.
    if (parts.query)
        url.text += "?" + *parts.query;
    if (parts.fragment)
        url.text += "#" + *parts.fragment;
    // These counts leave out the "?" and "#" marks themselves; check_caps adds the two together.
    url.query_bytes = parts.query.value_or("").size();
    url.fragment_bytes = parts.fragment.value_or("").size();
    return url;
}

// Used on header values: a control character other than tab, or a byte above 0x7e, turns the value
// down. Empty text passes, so an empty Location gets as far as resolve_reference.
bool printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c <= 0x7e);
    });
}

bool in_v4(const std::uint8_t* a, std::uint32_t net, int bits) {
    const std::uint32_t v =
        (std::uint32_t(a[0]) << 24) | (std::uint32_t(a[1]) << 16) | (std::uint32_t(a[2]) << 8) | a[3];
    // Shifting a 32-bit value by 32 is undefined in C++, so zero bits has its own mask, which
    // matches every address.
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (v & mask) == (net & mask);
}

// Must join the bytes in the same order as in_v4. Being constexpr, it lets the range table in
// refused_address be built at compile time.
constexpr std::uint32_t v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | d;
}

bool is_success_status(int status) {
    return status >= 200 && status <= 299;
}

// Other 3xx statuses, such as 300 and 304, are not followed and end as a status error in
// fetch_hops.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A URL writes an IPv6 literal in brackets, but inet_pton accepts it only without them. Names come
// back unchanged.
std::string host_without_brackets(std::string_view host) {
    if (host.starts_with('['))
        host.remove_prefix(1);
    if (host.ends_with(']'))
        host.remove_suffix(1);
    return std::string(host);
}

#ifdef TUVORA_TEST_BUILD
// Hosts that a test build's TUVORA_TEST_CONNECT_TO sends to a loopback server ("HOST:PORT:ADDR:PORT"),
// with the address each one is sent to.
std::vector<std::pair<std::string, std::vector<Address>>> connect_to_hosts(const net::Options& options) {
    std::vector<std::pair<std::string, std::vector<Address>>> out;
    for (const auto& mapping : options.connect_to) {
        // HOST:PORT:ADDRESS:PORT, the address possibly an IPv6 literal in brackets.
        const auto first = mapping.find(':');
        if (first == std::string::npos)
            continue;
        const auto second = mapping.find(':', first + 1);
        // Searching from the end finds the colon before the final port, so the colons of a
        // bracketed IPv6 address stay within the address.
        const auto last = mapping.rfind(':');
        // With only two colons, the last one is also the second, and the entry is skipped as
        // incomplete.
        if (second == std::string::npos || last <= second)
            continue;
        const std::string host = util::ascii_lower(mapping.substr(0, first));
        const auto port = net::parse_length(mapping.substr(first + 1, second - first - 1));
        // The address is stored with the first port of the mapping, the one the link uses, or with
        // 443 when that does not parse.
        auto address = Address::parse(host_without_brackets(mapping.substr(second + 1, last - second - 1)),
                                      static_cast<std::uint16_t>(port.value_or(443)));
        if (!host.empty() && address)
            out.push_back({host, {*address}});
    }
    return out;
}
#endif

} // namespace

// ---- Links ----

util::Result<Url> normalise_url(std::string_view text) {
    std::string link(util::trim(text));
    // Only the nine characters of the scheme are replaced, in upper or lower case. Any other
    // scheme is left for from_parts to judge.
    if (link.size() >= 9 && util::iequals(std::string_view(link).substr(0, 9), "webcal://"))
        link.replace(0, 9, "https://");
    auto parts = net::parse_url(link);
    if (!parts)
        return util::err(std::string(k_bad_link));
    return from_parts(*parts);
}

// Makes a redirect target absolute, relative to the link that sent it. An empty location means the
// same link again; the redirect limit in fetch_hops stops that from going on for ever. The result
// is not yet normalised.
util::Result<std::string> resolve_reference(const Url& base, std::string_view location) {
    if (location.empty())
        return base.text;
    auto parts = net::resolve_url(base.text, location);
    if (!parts)
        return util::err(std::string(k_bad_link));
    return parts->text;
}

// ---- Addresses ----

std::optional<Address> Address::parse(std::string_view literal, std::uint16_t port) {
    // inet_pton needs a terminated string, which a view does not promise, hence the copy.
    const std::string text(literal);
    Address a;
    a.port = port;
    // An IPv4 address fills just the first four bytes, so readers of the array must look at v6
    // first.
    if (::inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1)
        return a;
    if (::inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1) {
        a.v6 = true;
        return a;
    }
    return std::nullopt;
}

std::string Address::text() const {
    // INET6_ADDRSTRLEN has room for the longest IPv6 text and its closing zero. The buffer starts
    // zeroed, so a failed conversion gives an empty string.
    char buf[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
    return buf;
}

// The brackets keep the colons of an IPv6 address apart from those that separate the fields of a
// pin.
std::string Address::pin_text() const {
    return v6 ? fmt::format("[{}]", text()) : text();
}

bool refused_address(const Address& address) {
    const std::uint8_t* b = address.bytes.data();
    if (!address.v6) {
        struct Range {
            std::uint32_t net;
            int bits;
        };
        static constexpr Range k_refused[] = {
            {v4(0, 0, 0, 0), 8},     {v4(10, 0, 0, 0), 8},      {v4(100, 64, 0, 0), 10},
            {v4(127, 0, 0, 0), 8},   {v4(169, 254, 0, 0), 16},  {v4(172, 16, 0, 0), 12},
            {v4(192, 0, 0, 0), 24},  {v4(192, 0, 2, 0), 24},    {v4(192, 168, 0, 0), 16},
            {v4(198, 18, 0, 0), 15}, {v4(198, 51, 100, 0), 24}, {v4(203, 0, 113, 0), 24},
            {v4(224, 0, 0, 0), 3},
        };
        return std::any_of(std::begin(k_refused), std::end(k_refused),
                           [&](const Range& r) { return in_v4(b, r.net, r.bits); });
    }
    // Only global unicast (2000::/3) is public; inside it, the ranges for tunnels, benchmarks and
    // documentation are not. IPv4-mapped, loopback, unique-local and the rest all lie outside 2000::/3.
    if ((b[0] & 0xe0) != 0x20)
        return true;
    // The first two 16-bit groups of the address, as they appear in its written form.
    const std::uint16_t w0 = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    const std::uint16_t w1 = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
    // A 23-bit prefix is the whole first group and the top seven bits of the second: 2001:1ff:: is
    // refused here, while 2001:200:: goes on to the next test.
    if (w0 == 0x2001 && w1 < 0x0200) // 2001::/23
        return true;
    if (w0 == 0x2001 && w1 == 0x0db8) // 2001:db8::/32
        return true;
    // A 6to4 address holds an IPv4 address in the 32 bits after 2002, which could be a private
    // one.
    return w0 == 0x2002; // 2002::/16
}

// Returns nothing when the lookup fails, and an empty list when it succeeds without an IPv4 or
// IPv6 address. check_public treats both alike.
std::optional<std::vector<Address>> system_resolve(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list each address once for every type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
        return std::nullopt;
    std::vector<Address> out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        Address a;
        a.port = port;
        if (ai->ai_family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            // The socket structures hold addresses in network byte order, the same layout that
            // Address::parse gets from inet_pton.
            std::memcpy(a.bytes.data(), &sin->sin_addr, 4);
        } else if (ai->ai_family == AF_INET6) {
            const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            std::memcpy(a.bytes.data(), &sin6->sin6_addr, 16);
            a.v6 = true;
        } else {
            continue;
        }
        // Repeats are dropped and the resolver's order is kept, which is also the order of the
        // pin.
        if (std::find(out.begin(), out.end(), a) == out.end())
            out.push_back(a);
    }
    ::freeaddrinfo(list);
    return out;
}

// A null consent is accepted here; Service::ask then answers no for every new host.
Hooks Hooks::system(std::shared_ptr<Consent> consent) {
    Hooks h;
    h.net_options = net::from_environment();
#ifdef TUVORA_TEST_BUILD
    h.test_hosts = connect_to_hosts(h.net_options);
#endif
    h.consent = std::move(consent);
    return h;
}

// Gives the addresses a client may be pinned to. The deadline has effect only together with an
// app: without one, the resolver runs directly on the calling thread.
util::Result<std::vector<Address>> check_public(const Url& url, const Hooks& hooks, App* app,
                                                std::optional<Instant> deadline) {
    if (url.host.empty())
        return util::err(std::string(k_bad_link));
    const std::uint16_t port = url.port_or_default();
    const std::string host = host_without_brackets(url.host);
    // Mapped test hosts return before the range check, which refuses the loopback addresses they
    // usually stand for. Hooks::system fills this list only in a test build.
    for (const auto& [name, addresses] : hooks.test_hosts)
        if (util::iequals(name, host))
            return addresses;

    std::vector<Address> candidates;
    // A literal needs no lookup but goes through the same range check as addresses that were
    // looked up.
    if (auto literal = Address::parse(host, port)) {
        candidates.push_back(*literal);
    } else {
        std::optional<std::vector<Address>> found;
        if (app) {
            // Everything is captured by value, so the job does not depend on this function's
            // locals once the wait has been given up at the deadline.
            auto job = [resolve = hooks.resolve, host, port] { return resolve(host, port); };
            // A resolver that fails, or answers after the deadline, counts as finding no address.
            try {
                found = deadline ? wait_blocking_until(*app, job, *deadline).value_or(std::nullopt)
                                 : wait_blocking(*app, job);
            } catch (...) {
                found = std::nullopt;
            }
        } else {
            found = hooks.resolve(host, port);
        }
        if (!found || found->empty())
            return util::err(std::string(k_no_server));
        candidates = std::move(*found);
    }
    // One refused address fails the whole host. The list is not filtered, so a name with both
    // public and private addresses is never contacted.
    for (const auto& a : candidates)
        if (hooks.refused(a))
            return util::err(std::string(k_private));
    return candidates;
}

// ---- The hop loop ----

Flavour calendar_flavour(const Limits& limits) {
    Flavour f;
    f.log_word = "ics";
    f.accept = "text/calendar, text/plain;q=0.9, */*;q=0.1";
    f.max_body = limits.max_calendar;
    // A calendar over the limit is an error, not a shortened text that would have lost its end.
    f.cut_long_body = false;
    f.bad_redirect = k_bad_link;
    // fetch_hops fills these patterns in at run time, so a malformed one throws when it is used
    // instead of failing to compile.
    f.status_fmt = "The calendar server returned {}";
    f.reach_fmt = "Couldn't reach the calendar server ({})";
    f.too_big = k_too_big;
    f.too_slow = k_too_slow;
    return f;
}

// Each turn of the loop is one request: check the addresses, build a client pinned to them with
// the time that is left, send, then follow a redirect or return. Redirects are followed here so
// that every target passes the same checks as the first link.
util::Result<Fetched> fetch_hops(App& app, const Url& start, const Hooks& hooks, const Flavour& flavour,
                                 Instant deadline) {
    const auto began = Clock::now();
    Url current = start;
    int redirects = 0;
    // Once the deadline has passed, a failed lookup or request is reported as too slow, since
    // running out of time is the likely cause and the more useful message.
    auto fail = [&](std::string message) -> util::Result<Fetched> {
        if (Clock::now() >= deadline)
            return util::err(std::string(flavour.too_slow));
        return util::err(std::move(message));
    };
    auto status_text = [&](int status) { return fmt::format(fmt::runtime(flavour.status_fmt), status); };

    for (;;) {
        auto addresses = check_public(current, hooks, &app, deadline);
        if (!addresses)
            return fail(addresses.error());

        // Rounded up, so that the client's own limit never fires before the deadline it stands for.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return util::err(std::string(flavour.too_slow));
        // A name is pinned to the addresses just checked, so a second lookup cannot lead elsewhere; an
        // address literal is reached as written.
        auto builder = net::client_builder(hooks.net_options).no_proxy().timeout(left);
        const std::string bare = host_without_brackets(current.host);
        // Port 0 is only a filler, as the call just tests whether the host is an address literal.
        if (!Address::parse(bare, 0)) {
            // The pin reads name:port:first,second with every checked address in it, so the client
            // can still fall back from one to another.
            std::string pin = fmt::format("{}:{}:", bare, current.port_or_default());
            for (std::size_t i = 0; i < addresses->size(); ++i)
                pin += fmt::format("{}{}", i ? "," : "", (*addresses)[i].pin_text());
            builder.resolve(std::move(pin));
        }
        auto client = builder.build();
        if (!client)
            return util::err(client.error());

        net::Request request;
        request.url = current.text;
        request.headers.push_back({"Accept", std::string(flavour.accept)});

        int status = 0;
        std::vector<net::Header> headers;
        std::string body;
        bool oversized = false;
        if (flavour.cut_long_body) {
            net::Prefix got = net::send_prefix(*client, request, flavour.max_body);
            // Status 0 marks a request that got no answer. A body that broke off matters only for
            // a success, because redirects and errors are decided by status and headers.
            if (got.status == 0 || (!got.complete && is_success_status(got.status)))
                return fail(fmt::format(fmt::runtime(flavour.reach_fmt), net::reason(got.failure)));
            status = got.status;
            headers = std::move(got.headers);
            body = std::move(got.body);
        } else {
            net::Capped got = net::send_capped(*client, request, flavour.max_body);
            if (got.status == 0 || (got.kind == net::Capped::Kind::Offline && is_success_status(got.status)))
                return fail(fmt::format(fmt::runtime(flavour.reach_fmt), net::reason(got.failure)));
            status = got.status;
            headers = std::move(got.headers);
            body = std::move(got.body);
            // Remembered instead of returned at once, so that a redirect or an error status with a
            // long body is still handled by its status.
            oversized = got.kind == net::Capped::Kind::Oversized;
        }
        const net::Head head{status, std::move(headers)};

        if (is_redirect(status)) {
            auto location = head.header("Location");
            if (!location || !printable(*location))
                return util::err(status_text(status));
            // The count goes up before the comparison: with a limit of 3, three redirects are
            // followed and the fourth fails.
            if (++redirects > hooks.limits.max_redirects)
                return util::err(status_text(status));
            auto target = resolve_reference(current, *location);
            if (!target)
                return util::err(std::string(flavour.bad_redirect));
            // The target must meet the rules of a first link, so a redirect to plain http or to a
            // link with a password ends here.
            auto next = normalise_url(*target);
            if (!next)
                return util::err(next.error());
            current = std::move(*next);
            continue;
        }
        if (!is_success_status(status))
            return util::err(status_text(status));
        if (oversized)
            return util::err(std::string(flavour.too_big));
        if (auto length = head.header("Content-Length")) {
            if (auto n = net::parse_length(*length); n && *n > flavour.max_body)
                return util::err(std::string(flavour.too_big));
        }
        Fetched out;
        out.status = status;
        // An unprintable type is left out without failing the fetch, and the calendar is then
        // judged by its text.
        if (auto type = head.header("Content-Type"); type && printable(*type))
            out.content_type = std::string(*type);
        out.body = std::move(body);
        // Measured from before the first hop, so lookups and redirects are included.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
        tlog::info(k_target, "GET {} {} {}ms {}B", flavour.log_word, status, ms, out.body.size());
        return out;
    }
}

// Either sign is enough: the declared type or the first words of the body. The type is searched,
// not compared, so "text/calendar; charset=utf-8" matches too.
bool looks_like_ics(std::string_view content_type, std::string_view text) {
    if (util::ascii_lower(content_type).find("text/calendar") != std::string::npos)
        return true;
    static constexpr std::string_view k_bom = "\xEF\xBB\xBF";
    // A loop, since a file can begin with more than one byte order mark. The marks must go before
    // the white space is trimmed.
    while (text.starts_with(k_bom))
        text.remove_prefix(k_bom.size());
    return util::trim_start(text).starts_with("BEGIN:VCALENDAR");
}

cmd::Json to_json(IcsResult r) {
    // The text may be 5 MiB and must not be copied on its way out. An ordered object is a vector whose
    // entries are copied, not moved, when it grows, so it has room for both keys from the start.
    cmd::Json j = cmd::Json::object();
    j.get_ref<cmd::Json::object_t&>().reserve(2);
    j["text"] = std::move(r.text);
    j["content_type"] = std::move(r.content_type);
    return j;
}

util::Result<IcsResult> fetch_inner(App& app, const Url& url, const Hooks& hooks) {
    // The clock starts after the gate and the consent dialog, so the time a student takes to
    // answer does not count. All hops share this one deadline.
    const Instant deadline = Clock::now() + hooks.limits.calendar_total;
    auto fetched = TRY(fetch_hops(app, url, hooks, calendar_flavour(hooks.limits), deadline));
    // Most feeds are valid UTF-8 already; only a damaged one is copied to mend it.
    std::string text =
        util::is_valid_utf8(fetched.body) ? std::move(fetched.body) : util::utf8_lossy(fetched.body);
    IcsResult out{std::move(text), std::move(fetched.content_type)};
    if (!looks_like_ics(out.content_type, out.text))
        return util::err(std::string(k_not_ics));
    return out;
}

// ---- Host approval ----

util::Result<void> check_caps(const Url& url) {
    // Both limits are in bytes of the normalised link, and a link exactly at a limit passes.
    if (url.text.size() > k_max_link || url.query_bytes + url.fragment_bytes > k_max_query)
        return util::err(std::string(k_too_long));
    return {};
}

// Builds the key under which approvals are stored and looked up. "cal.example." and "cal.example"
// share one key, while port 8443 gives "cal.example:8443", which needs its own approval.
std::string feed_host(const Url& url) {
    std::string_view host = url.host;
    if (host.ends_with('.'))
        host.remove_suffix(1);
    std::string key = util::ascii_lower(host);
    if (url.port && *url.port != 443)
        key += fmt::format(":{}", *url.port);
    return key;
}

// A sliding window: times are added in order, so the expired ones are at the front, and now must
// not run backwards between calls. A refused call is not recorded, so trying again does not
// lengthen the wait.
util::Result<void> Limiter::take_fetch(Instant now) {
    while (!m_times.empty() && now - m_times.front() >= k_window)
        m_times.pop_front();
    if (m_times.size() >= k_window_fetches)
        return util::err(std::string(k_too_many));
    m_times.push_back(now);
    return {};
}

// The order matters. A link that is too long uses up no place in the window, while approved hosts
// do, so the rate limit holds for them as well.
GateOutcome gate(const Url& url, GateState& state, Instant now) {
    if (auto caps = check_caps(url); !caps)
        return {Verdict::Refused, caps.error()};
    if (auto window = state.recent.take_fetch(now); !window)
        return {Verdict::Refused, window.error()};
    if (state.approved.contains(feed_host(url)))
        return {Verdict::Approved, {}};
    if (state.new_hosts_asked < k_max_new_hosts) {
        // Counted when the question is due, not when it is answered, so a host the student turns
        // down uses up one of the k_max_new_hosts too.
        ++state.new_hosts_asked;
        return {Verdict::NeedsConsent, {}};
    }
    return {Verdict::Refused, std::string(k_too_many_hosts)};
}

std::set<std::string> parse_approvals(const std::vector<std::string>& entries) {
    std::set<std::string> out;
    for (const auto& e : entries) {
        std::string key = util::ascii_lower(util::trim(e));
        // A blank or overlong entry is dropped on its own and the others are kept; the set removes
        // duplicates.
        if (!key.empty() && key.size() <= k_max_host_key)
            out.insert(std::move(key));
    }
    return out;
}

// Reads either an object with a "hosts" list or an array whose single element is that list.
// Anything else gives an empty set, which costs no more than asking the student again.
std::set<std::string> approvals_from_text(std::string_view text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end());
    } catch (const std::exception&) {
        return {};
    }
    const nlohmann::json* hosts = nullptr;
    if (doc.is_object() && doc.contains("hosts"))
        hosts = &doc["hosts"];
    else if (doc.is_array() && doc.size() == 1)
        hosts = &doc[0];
    if (!hosts || !hosts->is_array())
        return {};
    std::vector<std::string> entries;
    for (const auto& h : *hosts) {
        // One entry that is not a string discards the whole list, unlike the blank or overlong
        // ones that parse_approvals skips singly.
        if (!h.is_string())
            return {};
        entries.push_back(h.get<std::string>());
    }
    return parse_approvals(entries);
}

std::string approvals_text(const std::set<std::string>& hosts) {
    try {
        nlohmann::ordered_json doc = {{"hosts", nlohmann::ordered_json::array()}};
        for (const auto& h : hosts)
            doc["hosts"].push_back(h);
        return doc.dump(2);
    } catch (const std::exception&) {
        // A host that is not valid UTF-8 cannot be written as JSON.
        return R"({"hosts":[]})";
    }
}

// A file that cannot be read counts as no approvals, which is the normal case before the first one
// is given.
std::set<std::string> read_approvals(const std::filesystem::path& app_data) {
    auto text = util::read_text(app_data / k_approvals_file);
    return text ? approvals_from_text(*text) : std::set<std::string>{};
}

// A failure is only logged: the approval still holds in memory for this run, and the download goes
// ahead.
void write_approvals(const std::filesystem::path& app_data, const std::set<std::string>& hosts) {
    std::error_code ec;
    std::filesystem::create_directories(app_data, ec);
    if (ec) {
        tlog::warn(k_target, "couldn't record the approved calendar host ({})", util::os_error(ec));
        return;
    }
    // Written whole and renamed into place: a crash mid-write keeps the approvals given before.
    if (auto r = util::write_whole(app_data / k_approvals_file, approvals_text(hosts)); !r)
        tlog::warn(k_target, "couldn't record the approved calendar host ({})", r.error());
}

// Expects the key from feed_host, so that the student also sees a port other than 443.
std::string consent_message(std::string_view host_key) {
    return fmt::format(
        "Tuvora wants to download a calendar from {}.\n\nAllow this only if you just added or "
        "refreshed a calendar subscription. If you did not, choose Don't allow: something in the "
        "app may be trying to send your notes to that server.",
        host_key);
}

// ---- The command ----

bool Service::ask(App& app, const std::string& host_key) {
    // With nobody to ask, the answer is no.
    if (!m_hooks.consent)
        return false;
    // The blocking pool waits for the answer, which the dialog gives on the main thread.
    auto consent = m_hooks.consent;
    return wait_blocking(app, [&app, consent, host_key] {
        struct Slot {
            std::mutex mutex;
            std::condition_variable cv;
            std::optional<bool> answer;
        };
        // Shared by the waiting job and the callback, so it stays alive until both have finished
        // with it.
        auto slot = std::make_shared<Slot>();
        app.post_main([consent, host_key, slot] {
            consent->ask(host_key, [slot](bool allowed) {
                std::lock_guard lock(slot->mutex);
                slot->answer = allowed;
                slot->cv.notify_all();
            });
        });
        std::unique_lock lock(slot->mutex);
        // The predicate covers an answer given before the wait began as well as spurious wake-ups.
        // There is no time limit, so a Consent must call back in every case, including when its
        // dialog is dismissed.
        slot->cv.wait(lock, [&] { return slot->answer.has_value(); });
        return *slot->answer;
    });
}

// The link's host is neither looked up nor contacted until the gate or the student has allowed it.
util::Result<IcsResult> Service::fetch(App& app, std::string_view link) {
    const Url url = TRY(normalise_url(link));
    const std::string host = feed_host(url);

    // The file is read without the lock; a fetch that raced this one may have merged it meanwhile.
    if (!m_gate.with([](const GateState& s) { return s.loaded; })) {
        auto stored = wait_blocking(app, [data = app.paths().app_data] { return read_approvals(data); });
        m_gate.with([&](GateState& s) {
            if (!s.loaded) {
                s.approved.insert(stored.begin(), stored.end());
                s.loaded = true;
            }
        });
    }

    // The decision and its counters are handled in a single call under the lock, so two fetches
    // cannot both take the last place.
    const GateOutcome outcome = m_gate.with([&](GateState& s) { return gate(url, s, m_hooks.now()); });
    if (outcome.verdict == Verdict::Refused) {
        // Only the host is logged, because the rest of a calendar link may hold a private token.
        tlog::warn(k_target, "refused an ics fetch for {}: {}", host, outcome.message);
        return util::err(outcome.message);
    }
    if (outcome.verdict == Verdict::NeedsConsent) {
        if (!ask(app, host)) {
            tlog::warn(k_target, "the student refused a calendar download from {}", host);
            return util::err(std::string(k_not_allowed));
        }
        // The copy is taken along with the insertion, so the file can be written without holding
        // the lock.
        auto copy = m_gate.with([&](GateState& s) {
            s.approved.insert(host);
            return s.approved;
        });
        wait_blocking(app, [data = app.paths().app_data, copy = std::move(copy)] { write_approvals(data, copy); });
        tlog::info(k_target, "the student approved calendar downloads from {}", host);
    }

    tlog::info(k_target, "fetching a calendar from {}", host);
    return fetch_inner(app, url, m_hooks);
}

void register_commands(cmd::Table& table, std::shared_ptr<Service> service) {
    // The handler shares ownership of the service, so approvals and limits carry over from one
    // call to the next.
    table.add("ics_fetch", cmd::Mode::Async, [service](const cmd::Args& a) -> cmd::Outcome {
        auto link = TRY(a.req<std::string>("url"));
        auto result = TRY(service->fetch(a.app(), link));
        return cmd::ok(to_json(std::move(result)));
    });
}

} // namespace ics
