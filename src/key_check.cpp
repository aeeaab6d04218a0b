/*
 * Asks Anthropic's API which models the stored key may use and boils the answer down to a model
 * list or a short error code. The command handler calls claude_key_check, which builds a ModelsAsk
 * and hands it to ask_models; that reads the key, sends the GET through fetch_listing and sorts
 * the outcome into a ModelsVerdict. The verdict is then turned into identifiers or an error. No
 * state is kept between calls, so every check reads the keyring again.
 */
#include "key_check.h"

#include "config.h"
#include "log.h"
#include "secrets.h"
#include "util/text.h"

#include <fmt/format.h>

#include <chrono>

namespace settings {

namespace {

constexpr std::string_view k_target = "app_lib::settings";
constexpr std::string_view k_key_name = "anthropic_api_key";
constexpr auto k_limit = std::chrono::seconds(15);
// The most of a model list a key check reads.
constexpr std::size_t k_listing_cap = 4u << 20;

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    // The cast truncates, so 1.9 ms is logged as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

} // namespace

cmd::Json to_json(const KeyCheck& k) {
    cmd::Json out = cmd::Json::object();
    out["models"] = k.models;
    return out;
}

KeyCheckRoute default_key_check_route() {
    return KeyCheckRoute{fmt::format("https://{}", config::k_anthropic_host), net::from_environment()};
}

// A body of another shape gives an empty list, not an error: {"data":[{"id":"a"},{"id":7},"b"]}
// yields just "a", and {"data":null} yields nothing.
std::vector<std::string> model_ids(const nlohmann::json& body) {
    std::vector<std::string> out;
    if (!body.is_object())
        return out;
    auto data = body.find("data");
    if (data == body.end() || !data->is_array())
        return out;
    for (const auto& item : *data) {
        if (!item.is_object())
            continue;
        auto id = item.find("id");
        if (id != item.end() && id->is_string())
            out.push_back(id->get<std::string>());
    }
    return out;
}

namespace {

// What one models-list request brought back: the status, and the body when it was read to its end.
struct Listing {
    int status = 0;
    std::string body;
    bool body_complete = false;
};

// The status doubles as the sign that an answer arrived: it stays 0 until the head callback runs.
// Both callbacks write to locals of this function by reference, so the sink must not be used after
// it returns.
std::optional<Listing> fetch_listing(const net::Client& client, const net::Request& request, std::string_view target,
                                     std::string_view what, ListingBodies bodies) {
    const auto start = std::chrono::steady_clock::now();
    Listing listing;
    bool oversized = false;
    net::FnSink sink(
        [&](const net::Head& head) {
            listing.status = head.status;
            tlog::info(target, "GET {} {} {}ms", what, listing.status, elapsed_ms(start));
            const bool success = listing.status >= 200 && listing.status <= 299;
            return success || bodies == ListingBodies::All ? net::Flow::Go : net::Flow::Stop;
        },
        [&](std::string_view piece) {
            // A model list is a few kilobytes; a provider (or whatever answers in its place) sending
            // more is cut off, and the listing counts as incomplete.
            if (listing.body.size() + piece.size() > k_listing_cap) {
                // The piece that would cross the cap is dropped whole, so the body never exceeds
                // 4194304 bytes; one of exactly that size still passes. The flag keeps a
                // deliberately cut body from being taken for a complete one.
                oversized = true;
                return net::Flow::Stop;
            }
            listing.body.append(piece);
            return net::Flow::Go;
        });
    const net::Sent sent = client.send(request, sink);

    if (listing.status == 0) {
        const net::Failure failure = sent.failed() ? sent.failure : net::Failure{};
        tlog::info(target, "GET {} transport-error {}ms ({})", what, elapsed_ms(start), net::reason(failure));
        return std::nullopt;
    }
    listing.body_complete = sent.complete() && !oversized;
    return listing;
}

} // namespace

util::Result<ModelsVerdict> ask_models(secrets::Keyring& keyring, const ModelsAsk& ask, const net::Options& options) {
    using Kind = ModelsVerdict::Kind;
    // A keyring error leaves here as an error, while a key that is simply absent becomes the NoKey
    // verdict below.
    auto key = TRY(keyring.get(ask.key_name));
    if (!key)
        return ModelsVerdict{.kind = Kind::NoKey};
    auto client = net::client(k_limit, options);
    if (!client.ok())
        return ModelsVerdict{.kind = Kind::Unreachable, .client_error = client.error()};

    auto listing = fetch_listing(*client, ask.request(*key), ask.target, ask.what, ask.bodies);
    if (!listing)
        return ModelsVerdict{.kind = Kind::Unreachable};
    const int status = listing->status;
    // A body that broke off is read as no body at all.
    std::string body = listing->body_complete ? util::utf8_lossy(listing->body) : std::string();
    // The status is judged before any parsing, so a refusal with an HTML or empty body is still
    // Refused and keeps its status.
    if (status < 200 || status > 299)
        return ModelsVerdict{.kind = Kind::Refused, .status = status, .body = std::move(body)};
    // With exceptions turned off, malformed or empty text gives a discarded value instead of
    // throwing.
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (!listing->body_complete || parsed.is_discarded())
        return ModelsVerdict{.kind = Kind::Unlisted, .status = status};
    return ModelsVerdict{.kind = Kind::Listed, .status = status, .answer = std::move(parsed)};
}

net::Request anthropic_models_request(std::string_view base, const std::string& key) {
    net::Request request;
    request.url = fmt::format("{}/v1/models?limit=100", base);
    request.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
    return request;
}

ModelsAsk anthropic_ask(std::string_view base, std::string_view target, std::string what, ListingBodies bodies) {
    return ModelsAsk{k_key_name,
                     [base = std::string(base)](const std::string& key) { return anthropic_models_request(base, key); },
                     target, std::move(what), bodies};
}

util::Result<KeyCheck> claude_key_check(secrets::Keyring& keyring, const KeyCheckRoute& route) {
    using Kind = ModelsVerdict::Kind;
    const ModelsVerdict v = TRY(ask_models(keyring, anthropic_ask(route.base, k_target, "/v1/models", ListingBodies::SuccessOnly),
                                           route.net));
    switch (v.kind) {
    case Kind::NoKey:
        return util::err("no_key");
    case Kind::Unreachable:
        return util::err(v.client_error.value_or("unreachable"));
    case Kind::Listed:
        return KeyCheck{model_ids(v.answer)};
    case Kind::Refused:
        // Only these two statuses blame the key; a 429 falls through to "status:429".
        if (v.status == 401 || v.status == 403)
            return util::err("rejected");
        break;
    // A success without a usable list also ends as a status error, for example "status:200".
    case Kind::Unlisted:
        break;
    }
    return util::err(fmt::format("status:{}", v.status));
}

void register_key_check(cmd::Table& table, secrets::Keyring& keyring, KeyCheckRoute route) {
    table.add("claude_key_check", cmd::Mode::Async,
              [&keyring, route = std::move(route)](const cmd::Args&) -> cmd::Outcome {
                  auto check = TRY(claude_key_check(keyring, route));
                  return cmd::ok(to_json(check));
              });
}

} // namespace settings
