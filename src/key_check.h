// The Anthropic key check of the settings: asks Anthropic's API which models the stored key may use.
// The embedded interface does not call it; it is there for support and for scripted checks.
#pragma once

#include "commands.h"
#include "net.h"

#include <nlohmann/json.hpp>

#include <string>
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

// GET /v1/models with `key`. Fails with "unreachable", "rejected", "status:<code>" or the client's
// build failure.
util::Result<KeyCheck> list_models(const std::string& key, const KeyCheckRoute& route);

// Reads the stored Anthropic key and lists its models; "no_key" when none is stored.
util::Result<KeyCheck> claude_key_check(const KeyCheckRoute& route);

// claude_key_check.
void register_key_check(cmd::Table& table, KeyCheckRoute route = default_key_check_route());

} // namespace settings
