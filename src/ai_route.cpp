/*
 * Decides whether AI requests use the person's own key, the hosted trial or nothing, and offers
 * that decision and the request for trial access as commands. route reads the provider status,
 * takes the trial allowance from the shared cache or from fetch_allowance, and lets kind_of
 * choose. The cache holds one entry tied to a session token; usage reports adjust it, and an
 * answered access request clears it. When the allowance cannot be fetched or read, the result is a
 * blocked allowance rather than an error, whereas ask_for_access answers short error words.
 */
#include "ai_route.h"

#include "app.h"
#include "log.h"
#include "util/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <utility>

namespace ai_route {
namespace {

using Json = nlohmann::json;

constexpr std::string_view k_target = "app_lib::ai_route";
constexpr std::string_view k_allowance_path = "/v1/ai/allowance";
constexpr std::string_view k_request_path = "/v1/ai/request";
constexpr std::string_view k_messages_path = "/v1/ai/messages";
constexpr auto k_allowance_limit = std::chrono::seconds(6);
constexpr auto k_request_limit = std::chrono::seconds(15);
constexpr std::size_t k_max_answer_chars = 16384;
// Enough bytes for that many characters of any UTF-8 text, so reading stops once the rest cannot
// matter.
constexpr std::size_t k_max_answer_bytes = 4 * k_max_answer_chars;
constexpr std::size_t k_max_note_chars = 500;
constexpr std::size_t k_max_code_chars = 40;

// In this table and the two below, a name's position must equal the value of its enumerator:
// name() indexes by that value and find_name casts the index back. Reordering one side alone would
// silently swap meanings.
constexpr std::array<std::string_view, 10> k_block_names = {
    "disabled", "spent", "used_on_this_mac", "daily_ceiling", "inactive",
    "not_signed_in", "offline", "not_requested", "pending", "declined",
};
constexpr std::array<std::string_view, 4> k_request_names = {"none", "requested", "approved", "declined"};
constexpr std::array<std::string_view, 3> k_kind_names = {"own_key", "trial", "none"};

template <typename E, std::size_t N>
std::optional<E> find_name(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}

// A whole number from 0 to the largest T; a fraction, a negative number or anything else is not one.
template <typename T, typename J> std::optional<T> read_unsigned(const J& j) {
    // The parser stores non-negative integers as unsigned, but JSON built in code may hold them as
    // signed, so a signed value is accepted when it is not below zero. 1.0 is a floating-point
    // number and is refused.
    if (!j.is_number_integer() || (!j.is_number_unsigned() && j.template get<std::int64_t>() < 0))
        return std::nullopt;
    const auto v = j.template get<std::uint64_t>();
    // The value is compared at full width before it is narrowed: for a 32-bit T, 4294967296 is
    // refused instead of becoming 0.
    if (v > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(v);
}

// An object whose top-level keys are each given once; anything else is unreadable.
std::optional<Json> parse_object(std::string_view text) {
    // The parser would quietly keep one of two equal keys, so the callback records the names
    // itself. Depth 1 is the outermost object; repeats inside nested objects are not counted.
    std::set<std::string> seen;
    bool duplicate = false;
    const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1)
            duplicate = duplicate || !seen.insert(parsed.get<std::string>()).second;
        return true;
    };
    Json j = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (j.is_discarded() || duplicate || !j.is_object())
        return std::nullopt;
    return j;
}

// The header name is a parameter because callers spell it in different letter case, which HTTP
// treats as the same name. The token must stay out of logs, and the log lines below name only the
// path.
std::vector<net::Header> session_headers(const account::AccountSession& session, std::string_view machine_header) {
    return {{"authorization", fmt::format("Bearer {}", session.token)},
            {std::string(machine_header), session.machine}};
}

std::string answer_text(const net::Prefix& got) {
    // An incomplete body becomes empty text, so it fails to parse instead of being read as a
    // shorter answer.
    if (!got.complete)
        return {};
    // Decoding comes before the cut, so the limit counts characters rather than bytes. JSON longer
    // than the limit loses its end and no longer parses.
    return std::string(util::first_chars(util::utf8_lossy(got.body), k_max_answer_chars));
}

// Lets through only short words of lower-case letters and underscores, so read_request_answer
// cannot pass a server's free text on as an error code.
bool is_code(std::string_view text) {
    return text.size() <= k_max_code_chars &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

} // namespace

std::string_view name(TrialBlock block) { return k_block_names[static_cast<std::size_t>(block)]; }
std::optional<TrialBlock> parse_block(std::string_view text) { return find_name<TrialBlock>(k_block_names, text); }
std::string_view name(TrialRequest request) { return k_request_names[static_cast<std::size_t>(request)]; }
std::optional<TrialRequest> parse_request(std::string_view text) {
    return find_name<TrialRequest>(k_request_names, text);
}
std::string_view name(RouteKind kind) { return k_kind_names[static_cast<std::size_t>(kind)]; }

// Because `blocked` is set, kind_of does not choose the trial for this allowance, whatever the
// other fields hold.
TrialAllowance TrialAllowance::blocked_by(TrialBlock block) {
    TrialAllowance a;
    a.blocked = block;
    return a;
}

std::optional<TrialAllowance> TrialAllowance::parse(std::string_view text) {
    const auto parsed = parse_object(text);
    if (!parsed)
        return std::nullopt;
    const Json& j = *parsed;
    TrialAllowance a;
    // This is the only required field; the others may be absent and then keep their defaults.
    auto enabled = j.find("enabled");
    if (enabled == j.end() || !enabled->is_boolean())
        return std::nullopt;
    a.enabled = enabled->get<bool>();
    // Each reader answers false for a value of the wrong type.
    auto field = [&j](const char* key, auto&& read) {
        auto it = j.find(key);
        return it == j.end() || read(*it);
    };
    auto u64 = [](std::uint64_t& out) {
        return [&out](const Json& v) {
            auto n = read_unsigned<std::uint64_t>(v);
            // The comma expression assigns and then yields true, so the field changes only when
            // the number was valid.
            return n ? (out = *n, true) : false;
        };
    };
    const bool ok =
        field("model",
              [&](const Json& v) { return v.is_string() ? (a.model = v.get<std::string>(), true) : false; }) &&
        field("maxTokens",
              [&](const Json& v) {
                  auto n = read_unsigned<std::uint32_t>(v);
                  return n ? (a.max_tokens = *n, true) : false;
              }) &&
        field("maxBodyBytes", u64(a.max_body_bytes)) && field("budgetMicros", u64(a.budget_micros)) &&
        field("spentMicros", u64(a.spent_micros)) && field("remainingMicros", u64(a.remaining_micros)) &&
        field("blocked",
              [&](const Json& v) {
                  if (v.is_null())
                      return true;
                  // A word missing from k_block_names fails the parse, and fetch_allowance then
                  // reports the trial as offline. A new server word therefore has to be added to
                  // the table and the enumeration together.
                  auto b = v.is_string() ? parse_block(v.get_ref<const std::string&>()) : std::nullopt;
                  return b ? (a.blocked = b, true) : false;
              }) &&
        field("request",
              [&](const Json& v) {
                  // Null is refused here, unlike for "blocked" and "requestAgainAt".
                  auto r = v.is_string() ? parse_request(v.get_ref<const std::string&>()) : std::nullopt;
                  return r ? (a.request = *r, true) : false;
              }) &&
        field("requestAgainAt", [&](const Json& v) {
            if (v.is_null())
                return true;
            // The time is kept as the server's text and is not checked to be a date.
            return v.is_string() ? (a.request_again_at = v.get<std::string>(), true) : false;
        });
    if (!ok)
        return std::nullopt;
    return a;
}

// The keys are the ones TrialAllowance::parse reads. Empty optional values are written as null,
// which parse reads back as empty.
cmd::Json to_json(const TrialAllowance& a) {
    cmd::Json out = cmd::Json::object();
    out["enabled"] = a.enabled;
    out["model"] = a.model;
    out["maxTokens"] = a.max_tokens;
    out["maxBodyBytes"] = a.max_body_bytes;
    out["budgetMicros"] = a.budget_micros;
    out["spentMicros"] = a.spent_micros;
    out["remainingMicros"] = a.remaining_micros;
    out["blocked"] = a.blocked ? cmd::Json(name(*a.blocked)) : cmd::Json(nullptr);
    out["request"] = name(a.request);
    out["requestAgainAt"] = a.request_again_at ? cmd::Json(*a.request_again_at) : cmd::Json(nullptr);
    return out;
}

std::optional<TrialUsage> TrialUsage::from_json(const cmd::Json& data) {
    if (!data.is_object())
        return std::nullopt;
    auto cost = data.find("costMicros");
    auto remaining = data.find("remainingMicros");
    // Both numbers are required, so a partial usage report is ignored as a whole instead of
    // counting the missing one as zero.
    if (cost == data.end() || remaining == data.end())
        return std::nullopt;
    auto c = read_unsigned<std::uint64_t>(*cost);
    auto r = read_unsigned<std::uint64_t>(*remaining);
    if (!c || !r)
        return std::nullopt;
    return TrialUsage{*c, *r};
}

cmd::Json to_json(const TrialUsage& usage) {
    return cmd::Json{{"costMicros", usage.cost_micros}, {"remainingMicros", usage.remaining_micros}};
}

cmd::Json to_json(const AiRoute& route) {
    cmd::Json out = cmd::Json::object();
    out["kind"] = name(route.kind);
    out["trial"] = route.trial ? to_json(*route.trial) : cmd::Json(nullptr);
    out["provider"] = route.provider ? cmd::Json(providers::id(*route.provider)) : cmd::Json(nullptr);
    return out;
}

RouteKind kind_of(bool provider_active, const TrialAllowance& a) {
    // An active provider wins even over an approved trial with money left.
    if (provider_active)
        return RouteKind::OwnKey;
    // All four conditions must hold. With 0 micros remaining the answer is None even if the server
    // named no block.
    if (a.enabled && a.request == TrialRequest::Approved && a.remaining_micros > 0 && !a.blocked)
        return RouteKind::Trial;
    return RouteKind::None;
}

// --- Cache -------------------------------------------------------------------------------------------

std::optional<TrialAllowance> Cache::cached(std::string_view token, Clock::time_point now) const {
    return m_entry.with([&](const std::optional<Entry>& e) -> std::optional<TrialAllowance> {
        // Comparing the token keeps one account's allowance from being shown after another signs
        // in. An entry exactly k_lifetime old is already stale.
        if (!e || e->token != token || now - e->filled >= k_lifetime)
            return std::nullopt;
        // Answers a copy, so the caller holds no reference to an entry that may be replaced later.
        return e->allowance;
    });
}

void Cache::remember(std::string token, TrialAllowance allowance, Clock::time_point now) {
    m_entry.with([&](std::optional<Entry>& e) { e = Entry{std::move(token), now, std::move(allowance)}; });
}

void Cache::forget() {
    m_entry.with([](std::optional<Entry>& e) { e.reset(); });
}

void Cache::apply(const TrialUsage& usage) {
    m_entry.with([&](std::optional<Entry>& e) {
        // Without an entry there is no budget to adjust, so the report is dropped and the next
        // lookup fetches fresh figures.
        if (!e)
            return;
        TrialAllowance& a = e->allowance;
        a.remaining_micros = usage.remaining_micros;
        // Spent is derived from the budget, not added up from costs: a budget of 1000 with 300
        // remaining gives 700. If more remains than the budget, the unsigned subtraction would
        // wrap, so 0 is stored.
        a.spent_micros = a.budget_micros > usage.remaining_micros ? a.budget_micros - usage.remaining_micros : 0;
        // Reaching zero sets the block at once, without waiting for the server. A later amount
        // above zero does not clear a block, and `filled` is untouched, so usage does not lengthen
        // the entry's life.
        if (usage.remaining_micros == 0)
            a.blocked = TrialBlock::Spent;
    });
}

Cache& cache() {
    // Created on first use, with initialisation that C++ makes thread-safe; the free functions
    // below share this one instance.
    static Cache shared;
    return shared;
}

std::optional<TrialAllowance> cached(std::string_view token) { return cache().cached(token); }
void remember(std::string token, TrialAllowance allowance) { cache().remember(std::move(token), std::move(allowance)); }
void forget() { cache().forget(); }

void note_usage(App& app, const cmd::Json& data) {
    const auto usage = TrialUsage::from_json(data);
    if (!usage)
        return;
    // The cache is updated before the event goes out, so a listener that asks for the route in
    // response sees the new figures. The event is sent even when nothing is cached.
    cache().apply(*usage);
    app.emit(k_usage_event, to_json(*usage));
}

// --- Requests ----------------------------------------------------------------------------------------

util::Result<providers::Outbound> trial_outbound(const account::AccountSession& session, const cmd::Json& body,
                                                 const std::vector<std::string>& betas, std::string_view host) {
    if (!body.is_object())
        return util::err("Claude request body must be a JSON object");
    // Beta flags are refused rather than dropped, so a caller learns that the hosted route cannot
    // honour them.
    if (!betas.empty())
        return util::err("Only a Claude request may carry an anthropic-beta");
    providers::Outbound out;
    out.body = body;
    // Set after the copy, so it replaces any "stream" value the caller gave.
    out.body["stream"] = true;
    out.url = fmt::format("https://{}{}", host, k_messages_path);
    out.headers = session_headers(session, "x-tuvora-machine");
    out.label = std::string(k_messages_path);
    out.route = providers::k_hosted_route;
    return out;
}

cmd::Json request_body(const std::optional<std::string>& note) {
    // No note and a blank note both give an empty object. Trimming comes before the cut, so
    // leading spaces do not use up the 500 characters.
    const std::string_view trimmed = note ? util::trim(*note) : std::string_view();
    if (trimmed.empty())
        return cmd::Json::object();
    return cmd::Json{{"note", std::string(util::first_chars(trimmed, k_max_note_chars))}};
}

util::Result<TrialRequest> read_request_answer(std::uint16_t status, std::string_view text) {
    const Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (status >= 200 && status <= 299) {
        // A success status is not enough: without a known "request" word the outcome is unclear
        // and falls through to unavailable.
        if (parsed.is_object())
            if (auto it = parsed.find("request"); it != parsed.end() && it->is_string())
                if (auto r = parse_request(it->get_ref<const std::string&>()))
                    return *r;
        return util::err("unavailable");
    }
    // These statuses decide alone, whatever error the body names. For others the server's own code
    // is used if is_code accepts it: a 400 with "too_long" answers "too_long", one with "Too
    // long!" answers "unavailable".
    switch (status) {
    case 401: return util::err("not_signed_in");
    case 403: return util::err("inactive");
    case 429: return util::err("rate_limited");
    default: break;
    }
    if (parsed.is_object())
        if (auto it = parsed.find("error"); it != parsed.end() && it->is_string())
            if (const auto& code = it->get_ref<const std::string&>(); is_code(code))
                return util::err(code);
    return util::err("unavailable");
}

TrialAllowance fetch_allowance(const Server& server, const account::AccountSession& session) {
    auto client = net::client(k_allowance_limit, server.net);
    // This return and the transport failure below skip remember, so the next call tries the
    // network again.
    if (!client.ok())
        return TrialAllowance::blocked_by(TrialBlock::Offline);
    net::Request request;
    request.url = fmt::format("https://{}{}", server.host, k_allowance_path);
    request.headers = session_headers(session, "X-Tuvora-Machine");
    request.headers.push_back({"accept", "application/json"});
    const net::Prefix got = net::send_prefix(*client, request, k_max_answer_bytes);
    // Status 0 means that no HTTP answer arrived.
    if (got.status == 0) {
        tlog::info(k_target, "GET {} transport-error {}ms ({})", k_allowance_path, got.elapsed.count(),
                   net::reason(got.failure));
        return TrialAllowance::blocked_by(TrialBlock::Offline);
    }
    tlog::info(k_target, "GET {} {} {}ms", k_allowance_path, got.status, got.elapsed.count());
    TrialAllowance allowance;
    if (got.status >= 200 && got.status <= 299)
        allowance = TrialAllowance::parse(answer_text(got)).value_or(TrialAllowance::blocked_by(TrialBlock::Offline));
    else if (got.status == 401)
        allowance = TrialAllowance::blocked_by(TrialBlock::NotSignedIn);
    else if (got.status == 403)
        allowance = TrialAllowance::blocked_by(TrialBlock::Inactive);
    else if (got.status == 503)
        allowance = TrialAllowance::blocked_by(TrialBlock::Disabled);
    else
        allowance = TrialAllowance::blocked_by(TrialBlock::Offline);
    // Every HTTP answer is cached, refusals and unreadable ones included. After a 500 the offline
    // block is therefore served until the entry expires, is forgotten or a caller asks for a fresh
    // one.
    remember(session.token, allowance);
    return allowance;
}

util::Result<AiRoute> route(App& app, secrets::Keyring& keyring, const Server& server, bool with_trial, bool fresh) {
    const providers::ProvidersStatus status = TRY(providers::current(app.paths(), keyring));
    AiRoute out;
    out.provider = status.active;
    // With an own key and no interest in the trial, neither the session nor the server is
    // consulted, and `trial` stays empty, which to_json writes as null.
    if (status.active && !with_trial) {
        out.kind = RouteKind::OwnKey;
        return out;
    }
    TrialAllowance allowance;
    if (auto session = server.session(app)) {
        // `fresh` skips only the lookup; fetch_allowance still stores what it gets, so later calls
        // benefit.
        std::optional<TrialAllowance> hit = fresh ? std::nullopt : cached(session->token);
        allowance = hit ? std::move(*hit) : fetch_allowance(server, *session);
    } else {
        allowance = TrialAllowance::blocked_by(TrialBlock::NotSignedIn);
    }
    // With an active provider the kind is still OwnKey; the allowance is then only reported
    // alongside. The choice has to come before the move below empties `allowance`.
    out.kind = kind_of(status.active.has_value(), allowance);
    out.trial = std::move(allowance);
    return out;
}

util::Result<TrialRequest> ask_for_access(App& app, const Server& server, const std::optional<std::string>& note) {
    const auto session = server.session(app);
    if (!session)
        return util::err("not_signed_in");
    auto client = net::client(k_request_limit, server.net);
    if (!client.ok())
        return util::err("unavailable");
    net::Request request;
    request.method = "POST";
    request.url = fmt::format("https://{}{}", server.host, k_request_path);
    request.headers = session_headers(*session, "X-Tuvora-Machine");
    request.headers.push_back({"content-type", "application/json"});
    request.headers.push_back({"accept", "application/json"});
    request.body = request_body(note).dump();
    const net::Prefix got = net::send_prefix(*client, request, k_max_answer_bytes);
    // Without an HTTP answer the function returns before forget, so the cached allowance stays in
    // use.
    if (got.status == 0) {
        tlog::info(k_target, "POST {} transport-error {}ms ({})", k_request_path, got.elapsed.count(),
                   net::reason(got.failure));
        return util::err("offline");
    }
    tlog::info(k_target, "POST {} {} {}ms", k_request_path, got.status, got.elapsed.count());
    const std::string text = answer_text(got);
    // The request may have changed the account's trial state, so the cached allowance is dropped
    // after any HTTP answer, even a refusal, and the next route call fetches it anew.
    forget();
    return read_request_answer(static_cast<std::uint16_t>(got.status), text);
}

void register_commands(cmd::Table& table, secrets::Keyring& keyring, Server server) {
    using cmd::Args;
    using cmd::Mode;
    // Both handlers share ownership of the server settings and may outlive this call. The keyring
    // is captured by reference only, so it must live as long as the table can run "ai_route".
    auto shared = std::make_shared<const Server>(std::move(server));
    table.add("ai_route", Mode::Async, [&keyring, shared](const Args& a) -> cmd::Outcome {
        // Both options default to false: no trial details beside an own key, and a cached
        // allowance is good enough.
        const bool with_trial = TRY(a.opt<bool>("withTrial")).value_or(false);
        const bool fresh = TRY(a.opt<bool>("fresh")).value_or(false);
        auto answer = TRY(route(a.app(), keyring, *shared, with_trial, fresh));
        return cmd::ok(to_json(answer));
    });
    table.add("ai_trial_request", Mode::Async, [shared](const Args& a) -> cmd::Outcome {
        auto note = TRY(a.opt<std::string>("note"));
        auto answer = TRY(ask_for_access(a.app(), *shared, note));
        // The answer is the bare state word, such as "requested", not an object.
        return cmd::ok(cmd::Json(name(answer)));
    });
}

} // namespace ai_route
