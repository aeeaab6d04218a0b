#include "key_check.h"

#include "config.h"
#include "log.h"
#include "secrets.h"

#include <fmt/format.h>

#include <chrono>

namespace settings {

namespace {

constexpr std::string_view k_target = "app_lib::settings";
constexpr std::string_view k_key_name = "anthropic_api_key";
constexpr auto k_limit = std::chrono::seconds(15);

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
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

std::optional<Listing> fetch_listing(const net::Client& client, const net::Request& request, std::string_view target,
                                     std::string_view what, ListingBodies bodies) {
    const auto start = std::chrono::steady_clock::now();
    Listing listing;
    net::FnSink sink(
        [&](const net::Head& head) {
            listing.status = head.status;
            tlog::info(target, "GET {} {} {}ms", what, listing.status, elapsed_ms(start));
            const bool success = listing.status >= 200 && listing.status <= 299;
            return success || bodies == ListingBodies::All ? net::Flow::Go : net::Flow::Stop;
        },
        [&](std::string_view piece) {
            listing.body.append(piece);
            return net::Flow::Go;
        });
    const net::Sent sent = client.send(request, sink);

    if (listing.status == 0) {
        const net::Failure failure = sent.failed() ? sent.failure : net::Failure{};
        tlog::info(target, "GET {} transport-error {}ms ({})", what, elapsed_ms(start), net::reason(failure));
        return std::nullopt;
    }
    listing.body_complete = sent.complete();
    return listing;
}

net::Request anthropic_models_request(std::string_view base, const std::string& key) {
    net::Request request;
    request.url = fmt::format("{}/v1/models?limit=100", base);
    request.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
    return request;
}

util::Result<KeyCheck> list_models(const std::string& key, const KeyCheckRoute& route) {
    auto client = TRY(net::client(k_limit, route.net));

    const net::Request request = anthropic_models_request(route.base, key);
    auto listing = fetch_listing(client, request, k_target, "/v1/models", ListingBodies::SuccessOnly);
    if (!listing)
        return util::err("unreachable");
    const int status = listing->status;
    if (status == 401 || status == 403)
        return util::err("rejected");
    if (status < 200 || status > 299 || !listing->body_complete)
        return util::err(fmt::format("status:{}", status));
    nlohmann::json parsed = nlohmann::json::parse(listing->body, nullptr, false);
    if (parsed.is_discarded())
        return util::err(fmt::format("status:{}", status));
    return KeyCheck{model_ids(parsed)};
}

util::Result<KeyCheck> claude_key_check(const KeyCheckRoute& route) {
    auto key = TRY(secrets::get(k_key_name));
    if (!key)
        return util::err("no_key");
    return list_models(*key, route);
}

void register_key_check(cmd::Table& table, KeyCheckRoute route) {
    table.add("claude_key_check", cmd::Mode::Async,
              [route = std::move(route)](const cmd::Args&) -> cmd::Outcome {
                  auto check = TRY(claude_key_check(route));
                  return cmd::ok(to_json(check));
              });
}

} // namespace settings
