/*
 * Limits how often requests may go out, sends them as JSON over HTTPS and reduces refused answers
 * to fixed error codes. send_post reports any HTTP status as an answer without judging it; the
 * status and text can then go to account_error or university_error. No state is held here: the
 * limiter's instants belong to the caller, who must guard the vector if threads share it.
 */
#include "account/requests.h"

#include "config.h"
#include "log.h"
#include "util/text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace account {

namespace {

constexpr std::string_view k_target = "app_lib::account";

// Server error names that map to one code whatever the status.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> k_named = {{
    {"inactive", codes::inactive},
    {"bad_code", codes::wrong_code},
    {"email_taken", codes::email_taken},
    {"email_failed", codes::email_failed},
    {"email_not_configured", codes::email_not_configured},
    {"email_unverified", codes::email_unverified},
    {"weak_password", codes::weak_password},
    {"reset_required", codes::reset_required},
    {"bad_credentials", codes::bad_credentials},
    {"token_not_valid", codes::untrusted},
}};

// Text that failed to parse is not an object either, so callers need no separate check for it.
std::optional<std::string> string_field(const nlohmann::json& j, const char* key) {
    if (!j.is_object())
        return std::nullopt;
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace

bool admit(std::vector<Instant>& kept, Instant now) {
    // The cast drops fractions of a second: an instant 599.9 seconds old counts as 599 and stays,
    // one of 600 goes. Pruning comes before the count so that expired instants do not use up the
    // limit.
    std::erase_if(kept, [now](Instant t) {
        return std::chrono::duration_cast<std::chrono::seconds>(now - t) >= k_window;
    });
    if (kept.size() >= k_window_requests)
        return false;
    kept.push_back(now);
    return true;
}

std::string account_error(std::uint16_t status, std::string_view answer) {
    // The last argument makes bad JSON a discarded value instead of an exception, so an HTML error
    // page is judged by its status alone.
    const auto parsed = nlohmann::json::parse(answer, nullptr, false);
    const auto error = string_field(parsed, "error");
    if (error) {
        for (const auto& [name, code] : k_named)
            if (*error == name)
                return std::string(code);
        // A missing or non-string reason compares unequal to "inactive" and therefore reads as
        // signed out.
        if (*error == "revoked")
            return std::string(string_field(parsed, "reason") == "inactive" ? codes::inactive
                                                                            : codes::signed_out);
    }
    if (status == 429)
        return std::string(codes::rate_limited);
    if (error == "bad_request")
        return std::string(codes::bad_details);
    if (error == "rate_limited")
        return std::string(codes::rate_limited);
    return std::string(codes::unavailable);
}

std::string university_error(std::uint16_t status, std::string_view answer) {
    std::string code = account_error(status, answer);
    // Only the two general codes are replaced, so a named error such as "inactive" survives a 400.
    // In the same way "token_not_valid" stays untrusted on a 401.
    if (status == 400 && (code == codes::bad_details || code == codes::unavailable))
        return std::string(codes::bad_university);
    if (status == 401 && code == codes::unavailable)
        return std::string(codes::not_signed_in);
    return code;
}

Route default_route() {
    return Route{std::string(config::k_api_host), net::from_environment()};
}

PostResult send_post(const Route& route, std::string_view path, const std::vector<net::Header>& extra,
                     const std::string& body) {
    auto client = net::client(k_request_limit, route.net);
    if (!client.ok()) {
        tlog::warn(k_target, "couldn't build the account client ({})", client.error());
        return {PostResult::Kind::Unavailable, 0, {}};
    }

    net::Request request;
    request.method = "POST";
    request.url = fmt::format("https://{}{}", route.host, path);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    // Extra headers are appended, so one that repeats Content-Type or Accept is added beside the
    // default rather than replacing it.
    request.headers.insert(request.headers.end(), extra.begin(), extra.end());
    request.body = body;

    const net::Capped got = net::send_capped(*client, request, k_max_answer);
    switch (got.kind) {
    case net::Capped::Kind::Offline:
        if (got.status == 0)
            tlog::info(k_target, "POST {} transport-error {}ms ({})", path, got.elapsed.count(),
                       net::reason(got.failure));
        return {PostResult::Kind::Offline, 0, {}};
    // An oversized answer gives no text and no status, so a cut-off body is not mistaken for a
    // real answer.
    case net::Capped::Kind::Oversized:
        tlog::info(k_target, "POST {} {} oversized-body", path, got.status);
        return {PostResult::Kind::Unavailable, 0, {}};
    case net::Capped::Kind::Answer: break;
    }
    tlog::info(k_target, "POST {} {} {}ms {}B", path, got.status, got.elapsed.count(), got.body.size());
    // The log line above counts the bytes as received; replacing invalid sequences can change the
    // size of the text returned here.
    return {PostResult::Kind::Answer, static_cast<std::uint16_t>(got.status), util::utf8_lossy(got.body)};
}

} // namespace account
