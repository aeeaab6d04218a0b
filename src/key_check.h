// The Anthropic key check of the settings: asks Anthropic's API which models the stored key may use.
// The embedded interface does not call it; it is there for support and for scripted checks.
#pragma once

#include "commands.h"
#include "net.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// The answer of claude_key_check: the model identifiers in the order the API listed them.
struct KeyCheck {
    std::vector<std::string> models;
};
cmd::Json to_json(const KeyCheck& k);

// Where the check goes: Anthropic's API base ("https://" and the configured host) and the client's
// test options.
struct KeyCheckRoute {
    std::string base;
    net::Options net;
};
KeyCheckRoute default_key_check_route();

// The "id" strings of the objects in the body's "data" list, in order; anything else is skipped.
std::vector<std::string> model_ids(const nlohmann::json& body);

// What one models-list request brought back: the status, and the body when it was read to its end.
struct Listing {
    int status = 0;
    std::string body;
    bool body_complete = false;
};

// Which answers' bodies a models-list request reads: a check that only needs the list stops at the
// head of a refusal; one that words the refusal reads it too.
enum class ListingBodies { SuccessOnly, All };

// Sends one models-list GET with `client` and logs it at info level under `target` as
// "GET <what> <status> <ms>ms", or as "GET <what> transport-error <ms>ms (<reason>)" and nothing
// returned when no answer arrived. Both key checks share this, so they time and word it alike.
std::optional<Listing> fetch_listing(const net::Client& client, const net::Request& request, std::string_view target,
                                     std::string_view what, ListingBodies bodies);

// Anthropic's models list for `key` under `base` ("https://" and the host): the first page of up to
// 100 models, with the key and the API version in their headers.
net::Request anthropic_models_request(std::string_view base, const std::string& key);

// GET /v1/models with `key`. Fails with "unreachable", "rejected", "status:<code>" or the client's
// build failure.
util::Result<KeyCheck> list_models(const std::string& key, const KeyCheckRoute& route);

// Reads the stored Anthropic key and lists its models; "no_key" when none is stored.
util::Result<KeyCheck> claude_key_check(const KeyCheckRoute& route);

// claude_key_check.
void register_key_check(cmd::Table& table, KeyCheckRoute route = default_key_check_route());

} // namespace settings
