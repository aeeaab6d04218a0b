// The maker's hosted AI allowance: which route a chat turn takes (the student's own key, the allowance,
// or none), the allowance record read from the maker's API server and kept for a minute, the
// student's request for access, the hosted chat request, and the usage reports that arrive inside a
// hosted chat stream. Every request carries the account session's bearer token and the machine
// identifier; the token never reaches a log line.
#pragma once

#include "account.h"
#include "commands.h"
#include "config.h"
#include "net.h"
#include "providers.h"
#include "util/locked.h"
#include "util/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class App;

namespace ai_route {

enum class TrialBlock : std::uint8_t {
    Disabled,
    Spent,
    UsedOnThisMac,
    DailyCeiling,
    Inactive,
    NotSignedIn,
    Offline,
    NotRequested,
    Pending,
    Declined,
};
std::string_view name(TrialBlock block);
std::optional<TrialBlock> parse_block(std::string_view text);

enum class TrialRequest : std::uint8_t { None, Requested, Approved, Declined };
std::string_view name(TrialRequest request);
std::optional<TrialRequest> parse_request(std::string_view text);

struct TrialAllowance {
    bool enabled = false;
    std::string model;
    std::uint32_t max_tokens = 0;
    std::uint64_t max_body_bytes = 0;
    std::uint64_t budget_micros = 0;
    std::uint64_t spent_micros = 0;
    std::uint64_t remaining_micros = 0;
    std::optional<TrialBlock> blocked;
    TrialRequest request = TrialRequest::None;
    std::optional<std::string> request_again_at;

    bool operator==(const TrialAllowance&) const = default;

    // The record this module makes up when the server's own cannot be had.
    static TrialAllowance blocked_by(TrialBlock block);
    // The server's record: `enabled` is required, missing fields take their defaults and unknown ones
    // are ignored; a wrong type, an unknown block or request name, or a known key given twice make the
    // whole text unreadable.
    static std::optional<TrialAllowance> parse(std::string_view text);
};
// All ten keys in the record's order, absent values as null.
cmd::Json to_json(const TrialAllowance& allowance);

// A usage report of a hosted chat stream; both fields are required.
struct TrialUsage {
    std::uint64_t cost_micros = 0;
    std::uint64_t remaining_micros = 0;

    bool operator==(const TrialUsage&) const = default;
    static std::optional<TrialUsage> from_json(const cmd::Json& data);
};
cmd::Json to_json(const TrialUsage& usage);

inline constexpr std::string_view k_usage_event = "ai-trial-usage";

enum class RouteKind : std::uint8_t { OwnKey, Trial, None };
std::string_view name(RouteKind kind);

struct AiRoute {
    RouteKind kind = RouteKind::None;
    std::optional<TrialAllowance> trial;
    std::optional<providers::Provider> provider;
};
cmd::Json to_json(const AiRoute& route);

// The route a chat turn takes: the own key whenever a provider is active, else the allowance when it
// is enabled, approved, has money left and is not blocked.
RouteKind kind_of(bool provider_active, const TrialAllowance& allowance);

// The allowance kept for a minute per session token. Its lock is held only for one read or update,
// never across a request.
class Cache {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds k_lifetime{60};

    std::optional<TrialAllowance> cached(std::string_view token, Clock::time_point now = Clock::now()) const;
    void remember(std::string token, TrialAllowance allowance, Clock::time_point now = Clock::now());
    void forget();
    // Applies a usage report to the kept allowance, if there is one; the moment it was filled stays.
    void apply(const TrialUsage& usage);

  private:
    struct Entry {
        std::string token;
        Clock::time_point filled;
        TrialAllowance allowance;
    };
    util::Locked<std::optional<Entry>> m_entry;
};

// The process-wide cache.
Cache& cache();
std::optional<TrialAllowance> cached(std::string_view token);
void remember(std::string token, TrialAllowance allowance);
void forget();

// Applies a usage report from a hosted chat stream to the cache and announces it to every window as
// ai-trial-usage. Data that is not a usage report changes nothing and announces nothing.
void note_usage(App& app, const cmd::Json& data);

// The hosted chat request: the interface's body with streaming switched on, to the maker's AI proxy.
// Fails with "Claude request body must be a JSON object" or "Only a Claude request may carry an
// anthropic-beta".
util::Result<providers::Outbound> trial_outbound(const account::AccountSession& session, const cmd::Json& body,
                                                 const std::vector<std::string>& betas,
                                                 std::string_view host = config::k_api_host);

// The access request's body: the note trimmed and cut to 500 characters, or the empty object when it
// is absent or blank.
cmd::Json request_body(const std::optional<std::string>& note);
// The access request's answer: the request state, or one error code.
util::Result<TrialRequest> read_request_answer(std::uint16_t status, std::string_view text);

// Where the allowance requests go, and how the session is found.
struct Server {
    std::string host{config::k_api_host};
    net::Options net = net::from_environment();
    // The signed-in account's session; the application reads it from its account.
    std::function<std::optional<account::AccountSession>(App&)> session;
};

// Asks the server for the session's allowance (6 seconds at most) and keeps any answer in the cache.
// No answer gives the "offline" record, which is not kept.
TrialAllowance fetch_allowance(const Server& server, const account::AccountSession& session);

// The two commands' work.
util::Result<AiRoute> route(App& app, secrets::Keyring& keyring, const Server& server, bool with_trial, bool fresh);
util::Result<TrialRequest> ask_for_access(App& app, const Server& server, const std::optional<std::string>& note);

// ai_route and ai_trial_request.
void register_commands(cmd::Table& table, secrets::Keyring& keyring, Server server);

} // namespace ai_route
