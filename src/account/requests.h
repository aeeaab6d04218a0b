// Account requests to the maker's API server: the error codes the account commands answer, the
// mapping of a refused answer to one of them, the request limiter's rule and the transport, which
// bounds every answer to 8192 bytes and every request to 15 seconds.
#pragma once

#include "net.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace account {

// Every failure of an account command is one of these codes.
namespace codes {
inline constexpr std::string_view offline = "account:offline";
inline constexpr std::string_view unavailable = "account:unavailable";
inline constexpr std::string_view rate_limited = "account:rate_limited";
inline constexpr std::string_view bad_email = "account:bad_email";
inline constexpr std::string_view bad_password = "account:bad_password";
inline constexpr std::string_view bad_name = "account:bad_name";
inline constexpr std::string_view bad_university = "account:bad_university";
inline constexpr std::string_view bad_code = "account:bad_code";
inline constexpr std::string_view wrong_code = "account:wrong_code";
inline constexpr std::string_view bad_details = "account:bad_details";
inline constexpr std::string_view bad_credentials = "account:bad_credentials";
inline constexpr std::string_view weak_password = "account:weak_password";
inline constexpr std::string_view email_taken = "account:email_taken";
inline constexpr std::string_view email_unverified = "account:email_unverified";
inline constexpr std::string_view email_failed = "account:email_failed";
inline constexpr std::string_view email_not_configured = "account:email_not_configured";
inline constexpr std::string_view reset_required = "account:reset_required";
inline constexpr std::string_view inactive = "account:inactive";
inline constexpr std::string_view signed_out = "account:signed_out";
inline constexpr std::string_view untrusted = "account:untrusted";
inline constexpr std::string_view verify_email = "account:verify_email";
inline constexpr std::string_view not_signed_in = "account:not_signed_in";
} // namespace codes

inline constexpr std::size_t k_max_answer = 8192; // bytes of an answer's body
inline constexpr std::chrono::seconds k_request_limit{15};

// The limiter: at most 10 requests in any sliding window of 600 seconds.
inline constexpr std::size_t k_window_requests = 10;
inline constexpr std::chrono::seconds k_window{600};

using Instant = std::chrono::steady_clock::time_point;

// One attempt at `now` against the kept instants: drops the instants that are 600 whole seconds old
// or older, then either keeps `now` and answers true, or answers false when 10 remain (the refused
// attempt is not kept).
bool admit(std::vector<Instant>& kept, Instant now);

// The code for a refused answer: a named server `error` wins over the status; then a 429 status;
// then "bad_request" and "rate_limited"; anything else is unavailable.
std::string account_error(std::uint16_t status, std::string_view answer);
// account_error with the university request's own readings of 400 and 401.
std::string university_error(std::uint16_t status, std::string_view answer);

// Where account requests go: "https://" + host + path, and the client's test options.
struct Route {
    std::string host;
    net::Options net;
};
Route default_route();

// The outcome of one POST: an answer (any status) with its text, or one of two failures: offline
// (the server could not be reached or its answer broke off) and unavailable (everything else).
struct PostResult {
    enum class Kind { Answer, Offline, Unavailable };
    Kind kind = Kind::Unavailable;
    std::uint16_t status = 0;
    std::string text;
};

// POSTs `body` (JSON text) to the route's host at `path` with Content-Type and Accept set to JSON,
// then the extra headers in order. Reads at most 8192 bytes of answer, decoded as UTF-8 with invalid
// sequences replaced. Logs one line per request naming the path, never the host or a header.
PostResult send_post(const Route& route, std::string_view path, const std::vector<net::Header>& extra,
                     const std::string& body);

} // namespace account
