#include "key_check.h"

#include "log.h"
#include "secrets.h"
#include "support/fake_keyring.h"
#include "support/log_recorder.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "util/locked.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A stand-in for Anthropic's API that answers what the test sets and records what it was asked.
struct FakeApi {
    struct Answer {
        int status = 200;
        std::string body;
    };
    testtls::Pki pki{{"api.anthropic.com"}};
    testtls::Server server{pki};
    std::mutex mutex;
    Answer answer;
    std::vector<httplib::Request> seen;

    FakeApi() {
        server.http.Get("/v1/models", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            seen.push_back(req);
            res.status = answer.status;
            res.set_content(answer.body, "application/json");
        });
        server.start();
    }
    settings::KeyCheckRoute route() const {
        return {"https://api.anthropic.com", net::Options{pki.ca_pem, {server.route("api.anthropic.com")}}};
    }
    void set(int status, std::string body) {
        std::lock_guard lock(mutex);
        answer = {status, std::move(body)};
        seen.clear();
    }
    std::size_t requests() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

class ClaudeKeyCheck : public ::testing::Test {
  protected:
    void store_key(std::string_view key) { ASSERT_TRUE(keys.keyring.secret_set("anthropic_api_key", key).ok()); }
    testkeys::Keys keys;
};

bool is_ms(std::string_view text) {
    if (!text.ends_with("ms") || text.size() < 3)
        return false;
    for (char c : text.substr(0, text.size() - 2))
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

TEST(ModelIds, TakesTheStringIdsOfTheDataListInOrder) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"mixed elements",
         R"({"data":[{"id":"a"},{"name":"b"},{"id":7},{"id":""},"c",{"id":"a"}]})",
         {"a", "", "a"}},
        {"data is an object", R"({"data":{"id":"a"}})", {}},
        {"no data", R"({"models":[{"id":"a"}]})", {}},
        {"not an object", R"([{"id":"a"}])", {}},
        {"order kept", R"({"data":[{"id":"z"},{"id":"b"},{"id":"m"}],"has_more":false})", {"z", "b", "m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings::model_ids(nlohmann::json::parse(c.body)), c.expected);
    }
}

TEST_F(ClaudeKeyCheck, WithoutAStoredKeyFailsAsNoKeyAndSendsNothing) {
    FakeApi api;
    auto r = settings::claude_key_check(keys.keyring, api.route());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no_key");
    EXPECT_EQ(api.requests(), 0u);
}

TEST_F(ClaudeKeyCheck, AsksForTheModelsWithTheStoredKey) {
    FakeApi api;
    store_key("  sk-ant-test-key\n");
    api.set(200, R"({"data":[{"id":"claude-a"},{"id":"claude-b"}]})");
    auto r = settings::claude_key_check(keys.keyring, api.route());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->models, (std::vector<std::string>{"claude-a", "claude-b"}));

    ASSERT_EQ(api.requests(), 1u);
    const auto& req = api.seen[0];
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/v1/models");
    EXPECT_EQ(req.get_param_value("limit"), "100");
    EXPECT_EQ(req.params.size(), 1u);
    EXPECT_EQ(req.get_header_value("x-api-key"), "sk-ant-test-key");
    EXPECT_EQ(req.get_header_value("anthropic-version"), "2023-06-01");
    EXPECT_EQ(req.get_header_value("User-Agent"), "Tuvora");
    EXPECT_TRUE(req.body.empty());
}

TEST_F(ClaudeKeyCheck, AnswersEachStatusAsItsFailureCode) {
    FakeApi api;
    store_key("sk-ant-test-key");
    struct Case {
        int status;
        const char* body;
        const char* expected_error; // empty: success
        std::vector<std::string> models;
    };
    const Case cases[] = {
        {200, R"({"data":[{"id":"a"},{"name":"n"},{"id":7},{"id":""}]})", "", {"a", ""}},
        {200, R"({"data":{}})", "", {}},
        {200, R"({})", "", {}},
        {204, "", "status:204", {}},
        {200, "not json", "status:200", {}},
        {401, R"({"error":"invalid x-api-key"})", "rejected", {}},
        {403, "", "rejected", {}},
        {429, "", "status:429", {}},
        {500, "", "status:500", {}},
        {302, "", "status:302", {}},
        {404, "", "status:404", {}},
    };
    LogRecorder log;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        api.set(c.status, c.body);
        auto r = settings::claude_key_check(keys.keyring, api.route());
        if (*c.expected_error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.expected_error);
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(r->models, c.models);
        }
        auto records = log.take();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, tlog::Level::Info);
        EXPECT_EQ(records[0].target, "app_lib::settings");
        const std::string prefix = "GET /v1/models " + std::to_string(c.status) + " ";
        ASSERT_TRUE(records[0].text.starts_with(prefix)) << records[0].text;
        EXPECT_TRUE(is_ms(records[0].text.substr(prefix.size()))) << records[0].text;
        EXPECT_EQ(records[0].text.find("sk-ant"), std::string::npos);
    }
}

TEST_F(ClaudeKeyCheck, AKeyAHeaderCannotCarryIsUnreachableWithoutContactingTheApi) {
    FakeApi api;
    for (const char* key : {"sk-ant\x01key", "sk-ant-kéy"}) {
        SCOPED_TRACE(key);
        store_key(key);
        auto r = settings::claude_key_check(keys.keyring, api.route());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "unreachable");
    }
    EXPECT_EQ(api.requests(), 0u);
}

TEST_F(ClaudeKeyCheck, AnAddressThatCannotBeReachedIsUnreachableAndLogsTheReason) {
    int port = 0;
    {
        testtls::Silent gone;
        port = gone.port();
    }
    store_key("sk-ant-test-key");
    LogRecorder log;
    settings::KeyCheckRoute route{
        "https://api.anthropic.com",
        net::Options{"", {"api.anthropic.com:443:127.0.0.1:" + std::to_string(port)}}};
    auto r = settings::claude_key_check(keys.keyring, route);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "unreachable");
    auto records = log.take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].text.starts_with("GET /v1/models transport-error ")) << records[0].text;
    EXPECT_TRUE(records[0].text.ends_with("ms (Connection refused (os error 111))")) << records[0].text;
}

TEST_F(ClaudeKeyCheck, TheCommandAnswersTheModelsOrTheFailureText) {
    FakeApi api;
    cmd::Table table;
    settings::register_key_check(table, keys.keyring, api.route());
    TestApp app;

    auto none = call(table, app, "claude_key_check", cmd::Json::object());
    EXPECT_EQ(none.error(), "no_key");

    store_key("sk-ant-test-key");
    api.set(200, R"({"data":[{"id":"claude-x"}]})");
    auto ok = call(table, app, "claude_key_check", cmd::Json::object());
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok.json().dump(), R"({"models":["claude-x"]})");

    api.set(401, "");
    EXPECT_EQ(call(table, app, "claude_key_check", nullptr).error(), "rejected");
}
