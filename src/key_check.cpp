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

util::Result<KeyCheck> list_models(const std::string& key, const KeyCheckRoute& route) {
    auto client = TRY(net::client(k_limit, route.net));

    net::Request request;
    request.url = route.base + "/v1/models?limit=100";
    request.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};

    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::string body;
    net::FnSink sink(
        [&](const net::Head& head) {
            status = head.status;
            tlog::info(k_target, "GET /v1/models {} {}ms", status, elapsed_ms(start));
            // Only a success has a body worth reading.
            return status >= 200 && status <= 299 ? net::Flow::Go : net::Flow::Stop;
        },
        [&](std::string_view piece) {
            body.append(piece);
            return net::Flow::Go;
        });
    const net::Sent sent = client.send(request, sink);

    if (status == 0) {
        const net::Failure failure = sent.failed() ? sent.failure : net::Failure{};
        tlog::info(k_target, "GET /v1/models transport-error {}ms ({})", elapsed_ms(start),
                   net::reason(failure));
        return util::err("unreachable");
    }
    if (status == 401 || status == 403)
        return util::err("rejected");
    if (status < 200 || status > 299 || !sent.complete())
        return util::err(fmt::format("status:{}", status));
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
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
