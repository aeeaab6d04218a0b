#include "providers.h"

#include "app.h"
#include "config.h"
#include "key_check.h"
#include "log.h"
#include "secrets.h"
#include "util/files.h"
#include "util/text.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace providers {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::string_view k_target = "app_lib::providers";
constexpr std::size_t k_max_model_bytes = 100;
constexpr std::size_t k_max_message_chars = 500;

struct Row {
    Provider provider;
    std::string_view id;
    std::string_view secret;
    std::string_view host;
};

constexpr std::array<Row, 4> k_rows = {{
    {Provider::Anthropic, "anthropic", "anthropic_api_key", config::k_anthropic_host},
    {Provider::OpenAI, "openai", "openai_api_key", config::k_openai_host},
    {Provider::Gemini, "gemini", "gemini_api_key", config::k_gemini_host},
    {Provider::Xai, "xai", "xai_api_key", config::k_xai_host},
}};

const Row& row(Provider p) { return k_rows[static_cast<std::size_t>(p)]; }

// Held by every change of "ai.json" across its load, change and save, so two changes at once cannot
// lose each other's edit. Readers go without it: a rename makes every read see a whole file.
std::mutex& choice_lock() {
    static std::mutex lock;
    return lock;
}

using util::os_error;
using util::read_text;
using util::write_whole;

// Loads the choice, lets `change` edit it and saves it, all under the choice lock. The file is written
// even when nothing changed, so a broken file is replaced by a sound one.
template <typename F> util::Result<void> change_choice(const Paths& paths, F&& change) {
    std::lock_guard lock(choice_lock());
    Choice choice = load_choice(paths);
    change(choice);
    return save_choice(paths, choice);
}

cmd::Json provider_or_null(const std::optional<Provider>& p) {
    return p ? cmd::Json(id(*p)) : cmd::Json(nullptr);
}

// A member that counts for a refusal's wording: a non-empty string.
std::optional<std::string> text_at(const Json& j, std::string_view key) {
    if (!j.is_object())
        return std::nullopt;
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> text_of(const Json& j) {
    if (!j.is_string() || j.get_ref<const std::string&>().empty())
        return std::nullopt;
    return j.get<std::string>();
}

constexpr std::array<std::string_view, 5> k_key_words = {
    "api_key_invalid", "incorrect api key", "invalid api key", "invalid x-api-key", "api key not valid",
};
constexpr std::array<std::string_view, 7> k_credit_words = {
    "insufficient_quota",        "credit balance",   "doesn't have any credits", "does not have any credits",
    "billing", "exceeded your current quota", "spending limit",
};

bool mentions_any(std::string_view lowered, const auto& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lowered.find(w) != std::string_view::npos; });
}

struct CurlUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The host of a URL as libcurl reads it, or nothing when it does not parse.
std::optional<std::string> host_of(const std::string& url) {
    std::unique_ptr<CURLU, CurlUrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* part = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK || !part)
        return std::nullopt;
    std::string host(part);
    curl_free(part);
    return host;
}

cmd::Outcome answer(const util::Result<ProvidersStatus>& status) {
    if (!status.ok())
        return cmd::fail(status.error());
    return cmd::ok(to_json(*status));
}

} // namespace

std::string_view id(Provider p) { return row(p).id; }
std::string_view secret_name(Provider p) { return row(p).secret; }
std::string_view label(Provider p) { return row(p).id; }
std::string_view host(Provider p) { return row(p).host; }
std::uint8_t route(Provider p) { return static_cast<std::uint8_t>(p); }

util::Result<Provider> parse(std::string_view text) {
    for (const Row& r : k_rows)
        if (r.id == text)
            return r.provider;
    return util::err("Unknown AI provider");
}

bool valid_model_id(std::string_view text) {
    if (text.empty() || text.size() > k_max_model_bytes)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return util::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

std::optional<Choice> parse_choice(std::string_view text) {
    // JSON has no byte order mark; the JSON library would skip one, so such a file is refused here.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    // A parsed object keeps one value per key, so a field given twice is caught while parsing.
    bool selected_seen = false;
    bool models_seen = false;
    bool duplicate = false;
    const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (key == "selected")
                duplicate = duplicate || std::exchange(selected_seen, true);
            else if (key == "models")
                duplicate = duplicate || std::exchange(models_seen, true);
        }
        return true;
    };
    const Json j = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (j.is_discarded() || duplicate || !j.is_object())
        return std::nullopt;

    Choice choice;
    if (auto it = j.find("selected"); it != j.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        auto p = parse(it->get_ref<const std::string&>());
        if (!p.ok())
            return std::nullopt;
        choice.selected = *p;
    }
    if (auto it = j.find("models"); it != j.end()) {
        if (!it->is_object())
            return std::nullopt;
        for (const auto& [key, value] : it->items()) {
            auto p = parse(key);
            if (!p.ok() || !value.is_string())
                return std::nullopt;
            const auto& model = value.get_ref<const std::string&>();
            if (valid_model_id(model))
                choice.models.insert_or_assign(*p, model);
        }
    }
    return choice;
}

std::string serialise_choice(const Choice& choice) {
    cmd::Json j = cmd::Json::object();
    j["selected"] = provider_or_null(choice.selected);
    cmd::Json models = cmd::Json::object();
    for (const auto& [p, model] : choice.models)
        models[std::string(id(p))] = model;
    j["models"] = std::move(models);
    return j.dump(2);
}

Choice load_choice(const Paths& paths) {
    if (paths.app_data.empty())
        return {};
    auto text = read_text(paths.app_data / k_choice_file);
    if (!text)
        return {};
    return parse_choice(*text).value_or(Choice{});
}

Choice load_choice(const App& app) { return load_choice(app.paths()); }

util::Result<void> save_choice(const Paths& paths, const Choice& choice) {
    if (paths.app_data.empty())
        return util::err("No app data folder");
    std::error_code ec;
    fs::create_directories(paths.app_data, ec);
    if (ec)
        return util::err(os_error(ec.value()));
    return write_whole(paths.app_data / k_choice_file, serialise_choice(choice));
}

util::Result<void> save_choice(const App& app, const Choice& choice) { return save_choice(app.paths(), choice); }

cmd::Json to_json(const ProvidersStatus& status) {
    cmd::Json out = cmd::Json::object();
    out["active"] = provider_or_null(status.active);
    out["selected"] = provider_or_null(status.selected);
    cmd::Json list = cmd::Json::array();
    for (const auto& s : status.providers) {
        cmd::Json item = cmd::Json::object();
        item["id"] = id(s.id);
        item["hasKey"] = s.has_key;
        item["model"] = s.model ? cmd::Json(*s.model) : cmd::Json(nullptr);
        list.push_back(std::move(item));
    }
    out["providers"] = std::move(list);
    return out;
}

util::Result<ProvidersStatus> current(const Paths& paths, secrets::Keyring& keyring) {
    std::array<bool, 4> has_key{};
    for (Provider p : k_all) {
        auto key = TRY(keyring.get(secret_name(p)));
        has_key[route(p)] = key.has_value();
    }
    const Choice choice = load_choice(paths);

    ProvidersStatus status;
    status.selected = choice.selected;
    if (choice.selected && has_key[route(*choice.selected)]) {
        status.active = choice.selected;
    } else {
        for (Provider p : k_all) {
            if (has_key[route(p)]) {
                status.active = p;
                break;
            }
        }
    }
    for (Provider p : k_all) {
        auto model = choice.models.find(p);
        status.providers[route(p)] = ProviderState{
            p, has_key[route(p)], model == choice.models.end() ? std::nullopt : std::optional(model->second)};
    }
    return status;
}

util::Result<ProvidersStatus> key_set(const Paths& paths, secrets::Keyring& keyring, Provider p, std::string_view key) {
    // The key is stored before the choice is touched; a failed save leaves it stored.
    TRY_VOID(keyring.secret_set(secret_name(p), key));
    TRY_VOID(change_choice(paths, [p](Choice& c) {
        if (!c.selected)
            c.selected = p;
    }));
    return current(paths, keyring);
}

util::Result<ProvidersStatus> key_clear(const Paths& paths, secrets::Keyring& keyring, Provider p) {
    // The selection and model stay: a cleared provider may stay selected while another is active.
    TRY_VOID(keyring.secret_delete(secret_name(p)));
    return current(paths, keyring);
}

util::Result<ProvidersStatus> provider_select(const Paths& paths, secrets::Keyring& keyring, Provider p) {
    TRY_VOID(change_choice(paths, [p](Choice& c) { c.selected = p; }));
    return current(paths, keyring);
}

util::Result<ProvidersStatus> model_select(const Paths& paths, secrets::Keyring& keyring, Provider p, const std::optional<std::string>& model) {
    const std::string_view trimmed = model ? util::trim(*model) : std::string_view();
    if (!trimmed.empty() && !valid_model_id(trimmed))
        return util::err("That is not a model id");
    TRY_VOID(change_choice(paths, [&](Choice& c) {
        if (trimmed.empty())
            c.models.erase(p);
        else
            c.models.insert_or_assign(p, std::string(trimmed));
    }));
    return current(paths, keyring);
}

util::Result<Outbound> outbound(Provider p, std::string_view key, const cmd::Json& body,
                                const std::vector<std::string>& betas) {
    if (!body.is_object())
        return util::err("Claude request body must be a JSON object");
    if (p != Provider::Anthropic && !betas.empty())
        return util::err("Only a Claude request may carry an anthropic-beta");

    Outbound out;
    out.body = body;
    out.route = route(p);
    const std::string bearer = fmt::format("Bearer {}", key);
    switch (p) {
    case Provider::Anthropic: {
        for (const auto& beta : betas)
            if (beta != k_accepted_beta)
                return util::err(fmt::format("Unsupported anthropic beta: {}", beta));
        out.url = fmt::format("https://{}/v1/messages", host(p));
        out.headers = {{"x-api-key", std::string(key)}, {"anthropic-version", "2023-06-01"}};
        if (!betas.empty()) {
            std::string joined;
            for (const auto& beta : betas)
                joined += (joined.empty() ? "" : ",") + beta;
            out.headers.push_back({"anthropic-beta", std::move(joined)});
        }
        out.body["stream"] = true;
        out.label = "/v1/messages";
        break;
    }
    case Provider::OpenAI:
    case Provider::Xai:
        out.url = fmt::format("https://{}/v1/responses", host(p));
        out.headers = {{"authorization", bearer}};
        out.body["stream"] = true;
        out.label = fmt::format("{} /v1/responses", label(p));
        break;
    case Provider::Gemini: {
        // The model is the only part of the URL that comes from outside; it is checked before it is
        // put into the path.
        auto model = body.find("model");
        if (model == body.end() || !model->is_string() || !valid_model_id(model->get_ref<const std::string&>()))
            return util::err("That is not a model id");
        const std::string path = fmt::format("/v1beta/models/{}:streamGenerateContent", model->get<std::string>());
        out.url = fmt::format("https://{}{}?alt=sse", host(p), path);
        out.headers = {{"x-goog-api-key", std::string(key)}};
        // The URL itself asks for a stream and names the model.
        out.body.erase("model");
        out.body.erase("stream");
        out.label = fmt::format("gemini {}", path);
        break;
    }
    }
    auto parsed_host = host_of(out.url);
    if (!parsed_host || *parsed_host != host(p))
        return util::err("That is not a model id");
    return out;
}

Refusal refusal(std::uint8_t route_number, std::uint16_t status, std::string_view body) {
    const Json parsed = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    const Json none;
    const Json* error = &none;
    if (parsed.is_object())
        if (auto it = parsed.find("error"); it != parsed.end())
            error = &*it;
    const Json& e = *error;

    Refusal out;
    out.status = status;
    std::optional<std::string> message;
    switch (route_number) {
    case 0:
        message = text_at(e, "message");
        out.code = text_at(e, "type");
        break;
    case 1:
        message = text_at(e, "message");
        out.code = text_at(e, "code");
        if (!out.code)
            out.code = text_at(e, "type");
        break;
    case 2:
        message = text_at(e, "message");
        if (e.is_object())
            if (auto details = e.find("details"); details != e.end() && details->is_array())
                for (const auto& d : *details)
                    if (auto reason = text_at(d, "reason")) {
                        out.code = std::move(reason);
                        break;
                    }
        if (!out.code)
            out.code = text_at(e, "status");
        break;
    case 3:
        message = text_at(e, "message");
        if (!message)
            message = text_of(e);
        out.code = text_at(e, "code");
        if (!out.code)
            out.code = text_at(parsed, "code");
        break;
    default:
        out.code = text_of(e);
        break;
    }

    // The providers word a bad key and an empty purse in many ways; these phrases are what they have
    // in common. The hosted allowance answers with its own codes and is left as it came.
    if (route_number < k_hosted_route) {
        const std::string lowered = util::ascii_lower(body);
        if (mentions_any(lowered, k_key_words) && (out.status == 400 || out.status == 403))
            out.status = 401;
        if (mentions_any(lowered, k_credit_words))
            out.code = "billing";
    }
    out.message = std::string(
        util::first_chars(message ? *message : fmt::format("AI provider error ({})", out.status), k_max_message_chars));
    return out;
}

cmd::Json to_json(const KeyCheck& check) {
    cmd::Json out = cmd::Json::object();
    out["ok"] = check.ok;
    if (check.detail)
        out["detail"] = *check.detail;
    out["models"] = check.models;
    return out;
}

net::Request models_request(Provider p, const std::string& key) {
    if (p == Provider::Anthropic)
        return settings::anthropic_models_request(fmt::format("https://{}", host(p)), key);
    net::Request request;
    switch (p) {
    case Provider::Gemini:
        request.url = fmt::format("https://{}/v1beta/models?pageSize=1000", host(p));
        request.headers = {{"x-goog-api-key", key}};
        break;
    default:
        request.url = fmt::format("https://{}/v1/models", host(p));
        request.headers = {{"authorization", fmt::format("Bearer {}", key)}};
        break;
    }
    return request;
}

std::string check_detail(Provider p, std::uint16_t status, std::string_view body) {
    const Refusal r = refusal(route(p), status, body);
    if (r.code == "billing")
        return "billing";
    if (r.status == 401 || r.status == 403)
        return "rejected";
    return fmt::format("status:{}", r.status);
}

std::vector<std::string> model_ids(Provider p, const nlohmann::json& answer) {
    std::vector<std::string> out;
    if (p != Provider::Gemini) {
        for (auto& m : settings::model_ids(answer))
            if (valid_model_id(m))
                out.push_back(std::move(m));
        return out;
    }
    if (!answer.is_object())
        return out;
    auto models = answer.find("models");
    if (models == answer.end() || !models->is_array())
        return out;
    for (const auto& m : *models) {
        if (!m.is_object())
            continue;
        auto methods = m.find("supportedGenerationMethods");
        auto name = m.find("name");
        if (methods == m.end() || !methods->is_array() || name == m.end() || !name->is_string())
            continue;
        if (std::find(methods->begin(), methods->end(), Json("generateContent")) == methods->end())
            continue;
        std::string_view rest = name->get_ref<const std::string&>();
        while (rest.starts_with("models/"))
            rest.remove_prefix(7);
        if (valid_model_id(rest))
            out.emplace_back(rest);
    }
    return out;
}

util::Result<KeyCheck> check_key(secrets::Keyring& keyring, Provider p, const net::Options& options) {
    using Kind = settings::ModelsVerdict::Kind;
    const settings::ModelsAsk ask{secret_name(p), [p](const std::string& key) { return models_request(p, key); },
                                  k_target, fmt::format("{} models", label(p)), settings::ListingBodies::All};
    const settings::ModelsVerdict v = TRY(settings::ask_models(keyring, ask, options));
    switch (v.kind) {
    case Kind::NoKey:
        return KeyCheck::fail("no_key");
    case Kind::Unreachable:
        return KeyCheck::fail("unreachable");
    case Kind::Listed:
        return KeyCheck{true, std::nullopt, model_ids(p, v.answer)};
    case Kind::Unlisted:
        // A list that broke off or is not JSON lists nothing, but the key was accepted.
        return KeyCheck{true, std::nullopt, {}};
    case Kind::Refused:
        break;
    }
    return KeyCheck::fail(check_detail(p, static_cast<std::uint16_t>(v.status), v.body));
}

void register_commands(cmd::Table& table, secrets::Keyring& keyring, net::Options options) {
    using cmd::Args;
    using cmd::Mode;
    // The five status commands answer within the call, as the interface expects of them; their
    // keyring reads come from the keyring's cache after the first.
    table.add("ai_providers_status", Mode::Sync, [&keyring](const Args& a) -> cmd::Outcome {
        return answer(current(a.app().paths(), keyring));
    });
    table.add("ai_key_set", Mode::Sync, [&keyring](const Args& a) -> cmd::Outcome {
        auto provider = TRY(a.req<std::string>("provider"));
        auto key = TRY(a.req<std::string>("key"));
        const Provider p = TRY(parse(provider));
        return answer(key_set(a.app().paths(), keyring, p, key));
    });
    table.add("ai_key_clear", Mode::Sync, [&keyring](const Args& a) -> cmd::Outcome {
        auto provider = TRY(a.req<std::string>("provider"));
        const Provider p = TRY(parse(provider));
        return answer(key_clear(a.app().paths(), keyring, p));
    });
    table.add("ai_provider_select", Mode::Sync, [&keyring](const Args& a) -> cmd::Outcome {
        auto provider = TRY(a.req<std::string>("provider"));
        const Provider p = TRY(parse(provider));
        return answer(provider_select(a.app().paths(), keyring, p));
    });
    table.add("ai_model_select", Mode::Sync, [&keyring](const Args& a) -> cmd::Outcome {
        auto provider = TRY(a.req<std::string>("provider"));
        auto model = TRY(a.opt<std::string>("model"));
        const Provider p = TRY(parse(provider));
        return answer(model_select(a.app().paths(), keyring, p, model));
    });
    table.add("ai_key_check", Mode::Async, [&keyring, options = std::move(options)](const Args& a) -> cmd::Outcome {
        auto provider = TRY(a.req<std::string>("provider"));
        const Provider p = TRY(parse(provider));
        auto check = TRY(check_key(keyring, p, options));
        return cmd::ok(to_json(check));
    });
}

} // namespace providers
