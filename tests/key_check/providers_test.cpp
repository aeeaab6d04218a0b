#include "providers.h"

#include "support/fake_keyring.h"
#include "log.h"
#include "support/log_recorder.h"
#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <mutex>

using providers::Provider;

namespace {

const char* const k_hosts[] = {"api.anthropic.com", "api.openai.com", "generativelanguage.googleapis.com", "api.x.ai"};
const char* const k_paths[] = {"/v1/models", "/v1/models", "/v1beta/models", "/v1/models"};

// Four loopback HTTPS servers under the providers' real host names, one test authority for all of
// them. Each answers its models path with what the test set and records every request it was sent.
struct FakeProviders {
    struct Answer {
        int status = 200;
        std::string body;
        bool cut_short = false; // promise more bytes than are sent, then hang up
    };
    testtls::Pki pki{{k_hosts[0], k_hosts[1], k_hosts[2], k_hosts[3]}};
    std::array<std::unique_ptr<testtls::Server>, 4> servers;
    std::mutex mutex;
    std::array<Answer, 4> answers;
    std::array<std::vector<httplib::Request>, 4> seen;

    FakeProviders() {
        for (std::size_t i = 0; i < 4; ++i) {
            servers[i] = std::make_unique<testtls::Server>(pki);
            servers[i]->http.Get(k_paths[i], [this, i](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex);
                seen[i].push_back(req);
                const Answer a = answers[i];
                res.status = a.status;
                if (!a.cut_short) {
                    res.set_content(a.body, "application/json");
                    return;
                }
                res.set_content_provider(a.body.size() + 100, "application/json",
                                         [body = a.body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             if (offset > 0)
                                                 return false;
                                             sink.write(body.data(), body.size());
                                             return true;
                                         });
            });
            servers[i]->start();
        }
    }
    net::Options options() const {
        net::Options o{pki.ca_pem, {}};
        for (std::size_t i = 0; i < 4; ++i)
            o.connect_to.push_back(servers[i]->route(k_hosts[i]));
        return o;
    }
    void set(Provider p, int status, std::string body, bool cut_short = false) {
        std::lock_guard lock(mutex);
        answers[providers::route(p)] = {status, std::move(body), cut_short};
    }
    std::vector<httplib::Request> take(Provider p) {
        std::lock_guard lock(mutex);
        return std::exchange(seen[providers::route(p)], {});
    }
    std::size_t total() {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (const auto& s : seen)
            n += s.size();
        return n;
    }
};

bool is_ms(std::string_view text) {
    if (text.size() < 3 || !text.ends_with("ms"))
        return false;
    for (char c : text.substr(0, text.size() - 2))
        if (c < '0' || c > '9')
            return false;
    return true;
}

class AiKeyCheck : public ::testing::Test {
  protected:
    void store(Provider p, std::string_view key) {
        ASSERT_TRUE(keys.keyring.secret_set(providers::secret_name(p), key).ok());
    }
    std::string check(Provider p, const net::Options& options) {
        auto r = providers::check_key(keys.keyring, p, options);
        return r.ok() ? providers::to_json(*r).dump() : "error: " + r.error();
    }
    testkeys::Keys keys;
};

std::string gemini_model(const std::string& name, const char* methods) {
    return R"({"name":")" + name + R"(","supportedGenerationMethods":)" + methods + "}";
}

} // namespace

TEST_F(AiKeyCheck, SendsTheKeyInEachProvidersOwnHeaderAndNowhereElse) {
    FakeProviders fake;
    struct Case {
        Provider provider;
        const char* path;
        std::vector<std::pair<std::string, std::string>> params;
        std::vector<std::pair<std::string, std::string>> headers; // KEY stands for the stored key
        const char* key_header;
    };
    const Case cases[] = {
        {Provider::Anthropic, "/v1/models", {{"limit", "100"}}, {{"x-api-key", "KEY"}, {"anthropic-version", "2023-06-01"}},
         "x-api-key"},
        {Provider::OpenAI, "/v1/models", {}, {{"Authorization", "Bearer KEY"}}, "Authorization"},
        {Provider::Gemini, "/v1beta/models", {{"pageSize", "1000"}}, {{"x-goog-api-key", "KEY"}}, "x-goog-api-key"},
        {Provider::Xai, "/v1/models", {}, {{"Authorization", "Bearer KEY"}}, "Authorization"},
    };
    for (const auto& c : cases) {
        const std::string id(providers::id(c.provider));
        SCOPED_TRACE(id);
        const std::string key = "KEY-" + id + "-0123456789";
        store(c.provider, "  " + key + "\n");
        fake.set(c.provider, 200, "{}");
        EXPECT_EQ(check(c.provider, fake.options()), R"({"ok":true,"models":[]})");

        auto seen = fake.take(c.provider);
        ASSERT_EQ(seen.size(), 1u);
        const auto& req = seen[0];
        EXPECT_EQ(req.method, "GET");
        EXPECT_EQ(req.path, c.path);
        EXPECT_EQ(req.params.size(), c.params.size());
        for (const auto& [name, value] : c.params)
            EXPECT_EQ(req.get_param_value(name.c_str()), value) << name;
        for (const auto& [name, value] : c.headers) {
            std::string expected = value;
            if (auto at = expected.find("KEY"); at != std::string::npos)
                expected.replace(at, 3, key);
            EXPECT_EQ(req.get_header_value(name.c_str()), expected) << name;
            EXPECT_EQ(req.get_header_value_count(name.c_str()), 1u) << name;
        }
        EXPECT_EQ(req.get_header_value("User-Agent"), "Tuvora");
        EXPECT_EQ(req.get_header_value("Host"), k_hosts[providers::route(c.provider)]);
        EXPECT_TRUE(req.body.empty());
        EXPECT_EQ(req.target.find(key), std::string::npos);
        std::size_t carrying = 0;
        for (const auto& [name, value] : req.headers)
            if (value.find(key) != std::string::npos) {
                ++carrying;
                EXPECT_TRUE(util::iequals(name, c.key_header)) << name;
            }
        EXPECT_EQ(carrying, 1u);
    }
    EXPECT_EQ(fake.total(), 0u); // no provider was asked twice or in another's place
}

TEST_F(AiKeyCheck, ClassifiesEachAnswer) {
    FakeProviders fake;
    const std::string long_id(101, 'm');
    struct Case {
        const char* name;
        Provider provider;
        int status;
        std::string body;
        const char* expected;
    };
    const Case cases[] = {
        {"openai list", Provider::OpenAI, 200,
         R"({"object":"list","data":[{"id":"gpt-5","object":"model"},{"id":"gpt-4.1-mini"}]})",
         R"({"ok":true,"models":["gpt-5","gpt-4.1-mini"]})"},
        {"ids that are not model ids are left out", Provider::Anthropic, 200,
         R"({"data":[{"id":"claude-a"},{"id":")" + long_id +
             R"("},{"id":"ft:gpt"},{"id":"a b"},{"id":""},{"id":7},{"name":"n"},{"id":"claude-b"}]})",
         R"({"ok":true,"models":["claude-a","claude-b"]})"},
        {"xai list", Provider::Xai, 200, R"({"data":[{"id":"grok-4"},{"id":"grok-3-mini"}]})",
         R"({"ok":true,"models":["grok-4","grok-3-mini"]})"},
        {"gemini keeps models that generate content", Provider::Gemini, 200,
         R"({"models":[)" + gemini_model("models/gemini-2.5-pro", R"(["generateContent","countTokens"])") + "," +
             gemini_model("models/text-embedding-004", R"(["embedContent"])") + "," +
             gemini_model("models/models/gemini-flash", R"(["generateContent"])") + "," +
             gemini_model("gemini-bare", R"(["generateContent"])") + "," +
             gemini_model("models/bad name", R"(["generateContent"])") + "," +
             gemini_model("models/", R"(["generateContent"])") + "," +
             R"({"name":"models/no-methods"},{"supportedGenerationMethods":["generateContent"]},)" +
             gemini_model("models/methods-text", R"("generateContent")") + R"(],"nextPageToken":"x"})",
         R"({"ok":true,"models":["gemini-2.5-pro","gemini-flash","gemini-bare"]})"},
        {"gemini answer in the others' shape", Provider::Gemini, 200, R"({"data":[{"id":"gemini-x"}]})",
         R"({"ok":true,"models":[]})"},
        {"openai answer in gemini's shape", Provider::OpenAI, 200,
         R"({"models":[)" + gemini_model("models/g", R"(["generateContent"])") + "]}", R"({"ok":true,"models":[]})"},
        {"success that is not JSON", Provider::Anthropic, 200, "<html>ok</html>", R"({"ok":true,"models":[]})"},
        {"success with no list", Provider::Xai, 200, R"({"data":null})", R"({"ok":true,"models":[]})"},
        {"empty success", Provider::OpenAI, 204, "", R"({"ok":true,"models":[]})"},
        {"openai bad key", Provider::OpenAI, 401,
         R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error","code":"invalid_api_key"}})",
         R"({"ok":false,"detail":"rejected","models":[]})"},
        {"openai out of quota", Provider::OpenAI, 429,
         R"({"error":{"message":"You exceeded your current quota","code":"insufficient_quota"}})",
         R"({"ok":false,"detail":"billing","models":[]})"},
        {"openai plain 429", Provider::OpenAI, 429, R"({"error":{"message":"Rate limit reached","code":"rate_limit"}})",
         R"({"ok":false,"detail":"status:429","models":[]})"},
        {"openai 403", Provider::OpenAI, 403, "", R"({"ok":false,"detail":"rejected","models":[]})"},
        {"gemini bad key is a 400", Provider::Gemini, 400,
         R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT",)"
         R"("details":[{"reason":"API_KEY_INVALID"}]}})",
         R"({"ok":false,"detail":"rejected","models":[]})"},
        {"gemini other 400", Provider::Gemini, 400, R"({"error":{"message":"bad page size","status":"INVALID_ARGUMENT"}})",
         R"({"ok":false,"detail":"status:400","models":[]})"},
        {"anthropic low credit", Provider::Anthropic, 400,
         R"({"type":"error","error":{"type":"invalid_request_error","message":"Your credit balance is too low"}})",
         R"({"ok":false,"detail":"billing","models":[]})"},
        {"anthropic bad key", Provider::Anthropic, 401,
         R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
         R"({"ok":false,"detail":"rejected","models":[]})"},
        {"xai incorrect key as 400", Provider::Xai, 400,
         R"({"code":"Client specified an invalid argument","error":"Incorrect API key provided: xa***"})",
         R"({"ok":false,"detail":"rejected","models":[]})"},
        {"billing wins over a bad key", Provider::Xai, 403, R"({"error":"invalid api key; billing is off"})",
         R"({"ok":false,"detail":"billing","models":[]})"},
        {"server failure", Provider::Xai, 500, "<html>oops</html>", R"({"ok":false,"detail":"status:500","models":[]})"},
        {"a redirect is not followed", Provider::Anthropic, 302, "", R"({"ok":false,"detail":"status:302","models":[]})"},
        {"not found", Provider::Gemini, 404, "", R"({"ok":false,"detail":"status:404","models":[]})"},
    };
    for (auto p : providers::k_all)
        store(p, "key-" + std::string(providers::id(p)));
    LogRecorder log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.set(c.provider, c.status, c.body);
        EXPECT_EQ(check(c.provider, fake.options()), c.expected);
        EXPECT_EQ(fake.take(c.provider).size(), 1u);

        auto records = log.take();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, tlog::Level::Info);
        EXPECT_EQ(records[0].target, "app_lib::providers");
        const std::string prefix =
            "GET " + std::string(providers::label(c.provider)) + " models " + std::to_string(c.status) + " ";
        ASSERT_TRUE(records[0].text.starts_with(prefix)) << records[0].text;
        EXPECT_TRUE(is_ms(records[0].text.substr(prefix.size()))) << records[0].text;
    }
}

TEST_F(AiKeyCheck, ABodyThatBreaksOffCountsAsEmpty) {
    FakeProviders fake;
    store(Provider::OpenAI, "sk-o");
    store(Provider::Gemini, "AIza");
    struct Case {
        const char* name;
        Provider provider;
        int status;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"a list cut short", Provider::OpenAI, 200, R"({"data":[{"id":"gpt-5"}]})", R"({"ok":true,"models":[]})"},
        {"a refusal cut short loses its words", Provider::Gemini, 400,
         R"({"error":{"details":[{"reason":"API_KEY_INVALID"}]}})", R"({"ok":false,"detail":"status:400","models":[]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.set(c.provider, c.status, c.body, /*cut_short=*/true);
        EXPECT_EQ(check(c.provider, fake.options()), c.expected);
    }
}

TEST_F(AiKeyCheck, WithoutAnAnswerTheProviderIsUnreachable) {
    int port = 0;
    {
        testtls::Silent gone;
        port = gone.port();
    }
    store(Provider::Xai, "xai-key");
    LogRecorder log;
    const net::Options closed{"", {"api.x.ai:443:127.0.0.1:" + std::to_string(port)}};
    EXPECT_EQ(check(Provider::Xai, closed), R"({"ok":false,"detail":"unreachable","models":[]})");
    auto records = log.take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "app_lib::providers");
    const std::string prefix = "GET xai models transport-error ";
    ASSERT_TRUE(records[0].text.starts_with(prefix)) << records[0].text;
    const std::string tail = " (Connection refused (os error 111))";
    ASSERT_TRUE(records[0].text.ends_with(tail)) << records[0].text;
    EXPECT_TRUE(is_ms(records[0].text.substr(prefix.size(), records[0].text.size() - prefix.size() - tail.size())));
    EXPECT_EQ(records[0].text.find("xai-key"), std::string::npos);

    // A certificate from an authority nobody trusts gets no further than the handshake.
    FakeProviders fake;
    net::Options untrusted = fake.options();
    untrusted.roots_pem = testtls::Pki({"api.x.ai"}).ca_pem;
    EXPECT_EQ(check(Provider::Xai, untrusted), R"({"ok":false,"detail":"unreachable","models":[]})");
    EXPECT_EQ(fake.total(), 0u);
}

TEST_F(AiKeyCheck, AKeyNoHeaderCanCarryIsNeverSent) {
    FakeProviders fake;
    LogRecorder log;
    for (const char* key : {"sk-\x01-SECRET", "sk-kéy-SECRET", "sk-\r\nX-Evil: 1-SECRET"}) {
        SCOPED_TRACE(key);
        store(Provider::OpenAI, key);
        EXPECT_EQ(check(Provider::OpenAI, fake.options()), R"({"ok":false,"detail":"unreachable","models":[]})");
    }
    EXPECT_EQ(fake.total(), 0u);
    for (const auto& r : log.take())
        EXPECT_EQ(r.text.find("SECRET"), std::string::npos) << r.text;
}

TEST_F(AiKeyCheck, TheCommandRunsOnTheWorkerPoolAndAnswersTheCheck) {
    FakeProviders fake;
    cmd::Table table;
    providers::register_commands(table, keys.keyring, fake.options());
    TempDir dir;
    TestApp app;
    app.p.app_data = dir.path();
    app.hold_spawns = true;

    store(Provider::Gemini, "AIza-key");
    fake.set(Provider::Gemini, 200, R"({"models":[)" + gemini_model("models/gemini-x", R"(["generateContent"])") + "]}");
    std::optional<cmd::Outcome> slot;
    cmd::Call c;
    c.name = "ai_key_check";
    c.payload = cmd::Json{{"provider", "gemini"}};
    c.app = &app;
    cmd::Reply reply([&slot](cmd::Outcome o) { slot = std::move(o); });
    EXPECT_TRUE(table.dispatch(std::move(c), reply));
    EXPECT_FALSE(slot.has_value()); // nothing happened on the calling thread
    EXPECT_EQ(fake.total(), 0u);
    app.drain();
    ASSERT_TRUE(slot.has_value() && slot->ok());
    EXPECT_EQ(std::get<cmd::Json>(slot->value()).dump(), R"({"ok":true,"models":["gemini-x"]})");

    app.hold_spawns = false;
    EXPECT_EQ(call(table, app, "ai_key_check", {{"provider", "Gemini"}}).error(), "Unknown AI provider");
    EXPECT_EQ(call(table, app, "ai_key_check", cmd::Json::object()).error(),
              "invalid args `provider` for command `ai_key_check`: command ai_key_check missing required key provider");
    // The check changes nothing it reads.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
