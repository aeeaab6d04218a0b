// The AI providers a student can use with a key of their own: Anthropic, OpenAI, Google Gemini and
// xAI, always in this order. Keys live only in the keyring (under the provider's account name); the
// provider the student chose and the model picked for each provider live in "ai.json" in the
// application data folder. From these the module answers one status record, builds a ready chat
// request for a provider, words a provider's refusal, and checks a stored key against the provider's
// models list.
#pragma once

#include "commands.h"
#include "net.h"
#include "paths.h"
#include "secrets.h"
#include "util/result.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class App;

namespace providers {

enum class Provider : std::uint8_t { Anthropic, OpenAI, Gemini, Xai };

// The fixed order: of every list, and of the fallback for the active provider.
inline constexpr std::array<Provider, 4> k_all = {Provider::Anthropic, Provider::OpenAI, Provider::Gemini,
                                                  Provider::Xai};

std::string_view id(Provider p);          // "anthropic", "openai", "gemini", "xai"
std::string_view secret_name(Provider p); // the keyring account, e.g. "openai_api_key"
std::string_view label(Provider p);       // the name in log lines
std::string_view host(Provider p);        // the provider's API server
std::uint8_t route(Provider p);           // 0 to 3, the position in the fixed order

// The provider whose id equals the text exactly (no trimming, case counts), or "Unknown AI provider".
util::Result<Provider> parse(std::string_view text);

// 1 to 100 bytes, each an ASCII letter or digit, '-', '.' or '_'. Model ids go into request paths, so
// nothing else gets in.
bool valid_model_id(std::string_view text);

// The student's choice, as kept in "ai.json".
struct Choice {
    std::optional<Provider> selected;
    std::map<Provider, std::string> models; // ordered by the fixed provider order

    bool operator==(const Choice&) const = default;
};

inline constexpr std::string_view k_choice_file = "ai.json";

// The file's text as a Choice. Unknown fields are ignored and missing ones are empty; text that is not
// JSON, a field given twice, a wrong type or a provider id that is not one of the four make the whole
// text unreadable. A provider named twice inside "models" keeps its later model; models that are not
// valid model ids are dropped.
std::optional<Choice> parse_choice(std::string_view text);

// The file form: two-space indentation, "selected" then "models" in the fixed provider order, no final
// line break.
std::string serialise_choice(const Choice& choice);

// Never fails: anything missing or unreadable is the empty Choice.
Choice load_choice(const Paths& paths);
Choice load_choice(const App& app);

// Writes "ai.json" whole through a temporary file and a rename, so a failed write leaves the previous
// file as it was. Fails with "No app data folder", or with the system's wording of the failure.
util::Result<void> save_choice(const Paths& paths, const Choice& choice);
util::Result<void> save_choice(const App& app, const Choice& choice);

struct ProviderState {
    Provider id = Provider::Anthropic;
    bool has_key = false;
    std::optional<std::string> model;
};

struct ProvidersStatus {
    std::optional<Provider> active; // the provider whose key a chat request uses
    std::optional<Provider> selected;
    std::array<ProviderState, 4> providers;
};
cmd::Json to_json(const ProvidersStatus& status);

// Reads the four keys and the Choice afresh. Active is the selected provider when it holds a key, else
// the first provider in the fixed order that holds one. Fails with the keyring's wording.
util::Result<ProvidersStatus> current(const Paths& paths, secrets::Keyring& keyring);

// The five status commands' work; each answers the status afterwards.
util::Result<ProvidersStatus> key_set(const Paths& paths, secrets::Keyring& keyring, Provider p, std::string_view key);
util::Result<ProvidersStatus> key_clear(const Paths& paths, secrets::Keyring& keyring, Provider p);
util::Result<ProvidersStatus> provider_select(const Paths& paths, secrets::Keyring& keyring, Provider p);
// A model that is null, or blank once trimmed, clears the provider's model; any other must be a valid
// model id once trimmed ("That is not a model id").
util::Result<ProvidersStatus> model_select(const Paths& paths, secrets::Keyring& keyring, Provider p, const std::optional<std::string>& model);

// A chat request ready to send with POST: where, the headers that carry the key and the provider's
// switches (in sending order), the body, a name for log lines, and the route (0 to 3 for the
// providers, k_hosted_route for the maker's hosted allowance).
struct Outbound {
    std::string url;
    std::vector<net::Header> headers;
    cmd::Json body;
    std::string label;
    std::uint8_t route = 0;
};
inline constexpr std::uint8_t k_hosted_route = 4;

// The one Anthropic beta a request may carry.
inline constexpr std::string_view k_accepted_beta = "server-side-fallback-2026-07-01";

// Adds the key, the streaming switch and the server address to a body the interface built. Fails with
// "Claude request body must be a JSON object", "Only a Claude request may carry an anthropic-beta",
// "Unsupported anthropic beta: <beta>" or "That is not a model id".
util::Result<Outbound> outbound(Provider p, std::string_view key, const cmd::Json& body,
                                const std::vector<std::string>& betas);

// What a refused answer means for the student.
struct Refusal {
    std::string message; // at most 500 characters
    std::optional<std::string> code;
    std::uint16_t status = 0;

    bool operator==(const Refusal&) const = default;
};

// Words a refused answer of `route` from its status and body text. Never fails.
Refusal refusal(std::uint8_t route, std::uint16_t status, std::string_view body);

// The answer of a key check.
struct KeyCheck {
    bool ok = false;
    std::optional<std::string> detail; // absent when ok
    std::vector<std::string> models;

    static KeyCheck fail(std::string detail) { return KeyCheck{false, std::move(detail), {}}; }
};
cmd::Json to_json(const KeyCheck& check);

// The GET that lists the models `key` may use at provider `p`.
net::Request models_request(Provider p, const std::string& key);

// "billing", "rejected" or "status:<status>" for a refused models list.
std::string check_detail(Provider p, std::uint16_t status, std::string_view body);

// The usable model ids of a models-list answer, in the provider's order.
std::vector<std::string> model_ids(Provider p, const nlohmann::json& answer);

// Asks `p` for its models with the stored key. Every outcome of the request is a KeyCheck; only a
// keyring read fails. `options` carries a test's loopback routes.
util::Result<KeyCheck> check_key(secrets::Keyring& keyring, Provider p, const net::Options& options);

// ai_providers_status, ai_key_set, ai_key_clear, ai_provider_select, ai_model_select and ai_key_check.
void register_commands(cmd::Table& table, secrets::Keyring& keyring, net::Options options = net::from_environment());

} // namespace providers
