// Calendar feeds: `ics_fetch` downloads a feed the student subscribed to, for the interface to parse.
// It reaches arbitrary servers on the student's behalf, so every side is hedged: https links without
// credentials and of bounded length, public internet addresses only with each connection pinned to the
// addresses that were checked, at most five redirects (each checked again), a rate limit, a cap on the
// body, and the student's approval of every new server in a native dialog. Approved servers are kept in
// calendar-hosts.json, which the page's file access cannot reach.
//
// The link rule, the address check and the hop loop are shared with the reference-page fetch (refs.h).
// Everything that touches the outside (name lookup, the address policy, the clock, the limits, the
// dialog) comes in through Hooks, so tests reach loopback servers and answer the dialog themselves.
#pragma once

#include "app.h"
#include "commands.h"
#include "net.h"
#include "util/locked.h"
#include "util/result.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ics {

inline constexpr std::string_view k_bad_link = "Use an https:// or webcal:// calendar link";
inline constexpr std::string_view k_too_long = "That calendar link is too long";
inline constexpr std::string_view k_too_many =
    "Too many calendar fetches at once. Wait a few minutes and try again";
inline constexpr std::string_view k_too_many_hosts =
    "Too many new calendar servers this session. Restart Tuvora and try again";
inline constexpr std::string_view k_not_allowed = "You didn't allow a calendar download from that server";
inline constexpr std::string_view k_no_server = "Couldn't find that calendar's server";
inline constexpr std::string_view k_private = "That link points at a private network address";
inline constexpr std::string_view k_too_big = "That calendar is larger than 5 MB";
inline constexpr std::string_view k_not_ics = "That link didn't return a calendar (.ics) file";
inline constexpr std::string_view k_too_slow = "The calendar server took too long to respond";

inline constexpr std::size_t k_max_link = 512;
inline constexpr std::size_t k_max_query = 256; // query plus fragment
inline constexpr std::size_t k_max_host_key = 264;
inline constexpr std::size_t k_window_fetches = 20;
inline constexpr std::chrono::seconds k_window{600};
inline constexpr unsigned k_max_new_hosts = 5;
inline constexpr const char* k_approvals_file = "calendar-hosts.json";

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// A link that passed the link rule, with the parts the checks need.
struct Url {
    std::string text;                  // the normalised serialisation; every later step uses it
    std::string host;                  // as the parser gives it (an IPv6 literal keeps its brackets)
    std::optional<std::uint16_t> port; // only a port other than 443 written in the link
    std::size_t query_bytes = 0;       // without the "?"
    std::size_t fragment_bytes = 0;    // without the "#"

    std::uint16_t port_or_default() const { return port.value_or(443); }
};

// The link rule: trimmed, "webcal://" rewritten to "https://", an absolute https URL with a host and no
// credentials. Every refusal is k_bad_link.
util::Result<Url> normalise_url(std::string_view text);
// `location` resolved against `base`; an empty reference is `base` again. The result is not yet checked.
util::Result<std::string> resolve_reference(const Url& base, std::string_view location);

// An IP address with the port it is reached on.
struct Address {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{}; // the first four for IPv4
    std::uint16_t port = 443;

    static std::optional<Address> parse(std::string_view literal, std::uint16_t port);
    std::string text() const;     // "192.0.2.1", "2001:db8::1"
    std::string pin_text() const; // as the client's pin wants it: IPv6 in brackets
    bool operator==(const Address&) const = default;
};

// True for an address in one of the refused ranges: not a public internet address.
bool refused_address(const Address& address);

// Name lookup: the host's addresses, or nothing when the lookup fails.
using Resolver =
    std::function<std::optional<std::vector<Address>>(const std::string& host, std::uint16_t port)>;
std::optional<std::vector<Address>> system_resolve(const std::string& host, std::uint16_t port);

// The time limits and caps of the two fetches; tests shorten them.
struct Limits {
    std::chrono::milliseconds calendar_total{20'000};
    std::chrono::milliseconds page_total{10'000};
    std::chrono::milliseconds clipboard_wait{2'000};
    std::size_t max_calendar = 5'242'880;
    std::size_t max_page = 524'288;
    int max_redirects = 5;
};

// The consent dialog's platform side: asks on the main thread and calls `done` there with the answer
// (true only for "Allow").
class Consent {
  public:
    virtual ~Consent() = default;
    virtual void ask(const std::string& host_key, std::function<void(bool)> done) = 0;
};

// What the checks and fetches take from outside. `system()` gives the program's own.
struct Hooks {
    Resolver resolve = system_resolve;
    std::function<bool(const Address&)> refused = refused_address;
    std::function<Instant()> now = [] { return Clock::now(); };
    Limits limits;
    net::Options net_options;
    // Host names whose connections a test build sends to a loopback server; they pass the address
    // check with the addresses given here. Always empty in a released program.
    std::vector<std::pair<std::string, std::vector<Address>>> test_hosts;
    std::shared_ptr<Consent> consent;

    static Hooks system(std::shared_ptr<Consent> consent);
};

// The addresses the host of `url` may be reached on, or a refusal. Literal addresses are taken as
// they stand; names are looked up, on the blocking pool when `app` is given (a lookup still running
// at `deadline` counts as failed).
util::Result<std::vector<Address>> check_public(const Url& url, const Hooks& hooks, App* app = nullptr,
                                                std::optional<Instant> deadline = std::nullopt);

// The one hop loop of calendars and pages; a Flavour holds their differences.
struct Flavour {
    std::string_view log_word; // "ics", "page"
    std::string_view accept;
    std::size_t max_body = 0;
    bool cut_long_body = false;    // pages keep their head; calendars are refused
    std::string_view bad_redirect; // a Location that cannot be resolved
    std::string_view status_fmt;   // "... {}" with the status code
    std::string_view reach_fmt;    // "... ({})" with the failure's wording
    std::string_view too_big;
    std::string_view too_slow; // the deadline passed
};
Flavour calendar_flavour(const Limits& limits);

struct Fetched {
    int status = 0;
    std::string content_type; // printable ASCII and tabs only, else empty
    std::string body;         // bytes as received
};

// Follows the link hop by hop until a body arrives, a check refuses or the deadline passes.
util::Result<Fetched> fetch_hops(App& app, const Url& start, const Hooks& hooks, const Flavour& flavour,
                                 Instant deadline);

// The calendar test: a calendar Content-Type, or a text that starts with "BEGIN:VCALENDAR" after any
// byte-order marks and white space.
bool looks_like_ics(std::string_view content_type, std::string_view text);

// The body of an answer: UTF-8 text and the Content-Type as received.
struct IcsResult {
    std::string text;
    std::string content_type;
};
cmd::Json to_json(IcsResult r); // moves the text: a calendar may be 5 MiB

util::Result<IcsResult> fetch_inner(App& app, const Url& url, const Hooks& hooks);

// ---- Host approval ----

// Link caps: at most 512 bytes, query and fragment together at most 256.
util::Result<void> check_caps(const Url& url);
// "host" lower-cased without one trailing dot, with ":port" when the link names a port other than 443.
std::string feed_host(const Url& url);

// The sliding ten-minute window: at most 20 fetches; a refused one is not recorded.
class Limiter {
  public:
    util::Result<void> take_fetch(Instant now);

  private:
    std::deque<Instant> m_times;
};

struct GateState {
    Limiter recent;
    unsigned new_hosts_asked = 0;
    std::set<std::string> approved;
    bool loaded = false;
};

enum class Verdict { Approved, NeedsConsent, Refused };
struct GateOutcome {
    Verdict verdict;
    std::string message; // when refused
};
GateOutcome gate(const Url& url, GateState& state, Instant now);

// Cleans stored entries: trimmed, lower-cased, 1 to 264 bytes.
std::set<std::string> parse_approvals(const std::vector<std::string>& entries);
// The hosts of an approvals file's text; anything unreadable is the empty set.
std::set<std::string> approvals_from_text(std::string_view text);
std::string approvals_text(const std::set<std::string>& hosts);
std::set<std::string> read_approvals(const std::filesystem::path& app_data);
// Writes the whole file anew through a temporary file; a failure is logged.
void write_approvals(const std::filesystem::path& app_data, const std::set<std::string>& hosts);

// The dialog's wording.
inline constexpr std::string_view k_consent_title = "Allow a calendar download?";
std::string consent_message(std::string_view host_key);

// The gate and the hooks, one per program.
class Service {
  public:
    explicit Service(Hooks hooks) : m_hooks(std::move(hooks)) {}
    const Hooks& hooks() const { return m_hooks; }
    util::Result<IcsResult> fetch(App& app, std::string_view link);

  private:
    bool ask(App& app, const std::string& host_key);
    Hooks m_hooks;
    util::Locked<GateState> m_gate;
};

void register_commands(cmd::Table& table, std::shared_ptr<Service> service);


} // namespace ics
