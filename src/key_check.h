// Key checks: the one path that asks a provider which models the stored key may use and sorts the
// answer, shared by the AI providers' check (providers.h) and the settings' Anthropic check here, which
// is the Anthropic row of it. The embedded interface does not call the Anthropic check; it is there
// for support and for scripted checks.
#pragma once

#include "commands.h"
#include "net.h"
#include "secrets.h"

#include <nlohmann/json.hpp>

#include <functional>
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

// Which answers' bodies a models-list request reads: a check that only needs the list stops at the
// head of a refusal; one that words the refusal reads it too.
enum class ListingBodies { SuccessOnly, All };

// One provider's models-list check: the keyring name of its key, the GET that lists the models a key
// may use, and how the request is logged and how much of an answer it reads.
struct ModelsAsk {
    std::string_view key_name;
    std::function<net::Request(const std::string& key)> request;
    std::string_view target; // the log's module path
    std::string what;        // the request's name in the log line
    ListingBodies bodies = ListingBodies::All;
};

// What asking for the models with the stored key came to. Each key check words it in its own terms.
struct ModelsVerdict {
    enum class Kind {
        NoKey,       // no key is stored; nothing was sent
        Unreachable, // no answer arrived (or the client could not be made: `client_error`)
        Listed,      // a 2xx answer whose whole body is JSON: `answer`
        Unlisted,    // a 2xx answer whose body broke off or is not JSON
        Refused,     // any other status: `body` is the answer's text, empty when it broke off or was not read
    };
    Kind kind = Kind::NoKey;
    int status = 0;
    nlohmann::json answer = nullptr;
    std::string body = {};
    std::optional<std::string> client_error = {};
};

// The one request-and-verdict path of both key checks: reads the key, sends one models-list GET and
// logs it at info level under `ask.target` as "GET <what> <status> <ms>ms", or as "GET <what>
// transport-error <ms>ms (<reason>)" when no answer arrived. Only a keyring read fails.
util::Result<ModelsVerdict> ask_models(secrets::Keyring& keyring, const ModelsAsk& ask, const net::Options& options);

// Anthropic's models list for `key` under `base` ("https://" and the host): the first page of up to
// 100 models, with the key and the API version in their headers.
net::Request anthropic_models_request(std::string_view base, const std::string& key);

// The Anthropic check as one row of the shared path: its key, its request under `base`.
ModelsAsk anthropic_ask(std::string_view base, std::string_view target, std::string what, ListingBodies bodies);

// Reads the stored Anthropic key and lists its models; "no_key" when none is stored.
util::Result<KeyCheck> claude_key_check(secrets::Keyring& keyring, const KeyCheckRoute& route);

// claude_key_check.
void register_key_check(cmd::Table& table, secrets::Keyring& keyring, KeyCheckRoute route = default_key_check_route());

} // namespace settings
