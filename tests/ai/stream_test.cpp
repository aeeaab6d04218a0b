#include "claude.h"

#include "ai/fake_hosts.h"
#include "support/fake_keyring.h"
#include "ai_route.h"
#include "log.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

using aitest::Script;

namespace {

// A channel that keeps what it is sent; a test may close it as a page would.
struct RecordingChannel final : cmd::Channel {
    std::mutex mutex;
    std::vector<cmd::Json> messages;
    std::atomic<bool> is_closed{false};
    bool close_after_first = false;

    void send(const cmd::Json& message) override {
        std::lock_guard lock(mutex);
        if (is_closed)
            return;
        messages.push_back(message);
        if (close_after_first)
            is_closed = true;
    }
    bool closed() const override { return is_closed.load(); }

    std::vector<std::string> names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.push_back(m.at("event").get<std::string>());
        return out;
    }
};

const account::AccountSession k_session{"u_42.s3cret", "u_42", "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3"};

std::string anthropic_stream() {
    return "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"m1\"}}\n\n"
           "event: content_block_delta\r\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"Hi\"}}\r\n\r\n"
           ": a comment\n\n"
           "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
}

// Pieces of `text`, `n` bytes each.
std::vector<std::string> pieces_of(const std::string& text, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size(); i += n)
        out.push_back(text.substr(i, n));
    return out;
}

class ClaudeStream : public testing::Test {
  protected:
    void SetUp() override {
        ai_route::forget();
        app.p.app_data = dir.path() / "data";
        settings.net = hosts.options();
        settings.limit = std::chrono::seconds(30);
        settings.session = [this](App&) { return session; };
        claude::register_commands(table, keys.keyring, settings);
        tlog::set_sink([this](const tlog::Record& r) { std::lock_guard lock(log_mutex); log.push_back(r.text); },
                       tlog::Level::Info);
    }
    void TearDown() override { tlog::set_sink({}); }

    // Runs claude_stream with these arguments and `channel` as onEvent; the worker runs in place.
    CallResult stream(cmd::Json args, std::shared_ptr<RecordingChannel> ch = nullptr) {
        channel = ch ? ch : std::make_shared<RecordingChannel>();
        args["onEvent"] = {{"__channel", 1u}};
        cmd::Call c;
        c.name = "claude_stream";
        c.payload = std::move(args);
        c.caller = "main";
        c.app = &app;
        c.open_channel = [this](std::uint64_t) -> cmd::ChannelPtr { return channel; };
        CallResult out;
        cmd::Reply reply([&out](cmd::Outcome o) { out.outcome = std::move(o); });
        out.handled = table.dispatch(std::move(c), reply);
        return out;
    }
    static cmd::Json request(std::optional<std::string> via = std::nullopt, cmd::Json betas = cmd::Json::array()) {
        cmd::Json args{{"body", {{"model", "claude-sonnet-5"}, {"max_tokens", 64}}}, {"betas", std::move(betas)}};
        if (via)
            args["via"] = *via;
        return args;
    }
    void store_key(const std::string& name, const std::string& key) {
        keys.state().with([&](testkeys::State& s) { s.items[name] = key; });
    }
    bool logged(std::string_view needle) {
        std::lock_guard lock(log_mutex);
        for (const auto& l : log)
            if (l.find(needle) != std::string::npos)
                return true;
        return false;
    }

    aitest::FakeHosts hosts;
    TempDir dir;
    TestApp app;
    testkeys::Keys keys;
    cmd::Table table;
    claude::Settings settings;
    std::optional<account::AccountSession> session = k_session;
    std::shared_ptr<RecordingChannel> channel;
    std::mutex log_mutex;
    std::vector<std::string> log;
};

TEST_F(ClaudeStream, StreamsAnAnthropicAnswerEventByEventThenEnds) {
    store_key("anthropic_api_key", "sk-ant-test");
    hosts.script("/v1/messages", Script{200, "text/event-stream", pieces_of(anthropic_stream(), 5)});

    auto r = stream(request(std::nullopt, {"server-side-fallback-2026-07-01"}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json(), nullptr);
    ASSERT_EQ(channel->messages.size(), 4u);
    EXPECT_EQ(channel->messages[0].dump(),
              R"({"event":"message_start","data":{"type":"message_start","message":{"id":"m1"}}})");
    EXPECT_EQ(channel->messages[1]["data"]["delta"]["text"], "Hi");
    EXPECT_EQ(channel->names(), (std::vector<std::string>{"message_start", "content_block_delta", "message_stop", "__end"}));

    const auto seen = hosts.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/v1/messages");
    EXPECT_EQ(seen[0].header("x-api-key"), "sk-ant-test");
    EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(seen[0].header("anthropic-beta"), "server-side-fallback-2026-07-01");
    EXPECT_EQ(seen[0].header("accept"), "text/event-stream");
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(seen[0].body)["stream"], true);
    EXPECT_TRUE(logged("POST /v1/messages 200 "));
}

TEST_F(ClaudeStream, TheLastEventNeedsNoBlankLineAndUsageIsPassedOnForOwnKeys) {
    store_key("openai_api_key", "sk-openai");
    hosts.script("/v1/responses",
                 Script{200, "text/event-stream", {"event: tuvora_usage\ndata: {\"costMicros\":1}\n\n", "data: last"}});
    auto r = stream(request("openai"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(channel->names(), (std::vector<std::string>{"tuvora_usage", "message", "__end"}));
    EXPECT_EQ(channel->messages[1]["data"], "last");
    EXPECT_EQ(hosts.seen().at(0).header("authorization"), "Bearer sk-openai");
    EXPECT_TRUE(app.emitted.empty());
}

TEST_F(ClaudeStream, RequestsThatCannotBeBuiltAnswerAnErrorAndSendNothing) {
    store_key("anthropic_api_key", "sk-ant-test");
    struct Row {
        const char* name;
        cmd::Json args;
        std::string error;
    };
    cmd::Json array_body = request("trial");
    array_body["body"] = cmd::Json::array({1});
    const Row rows[] = {
        {"a capitalised trial", request("Trial"), "Unknown AI provider"},
        {"an empty via", request(""), "Unknown AI provider"},
        {"a hosted body that is not an object", array_body, "Claude request body must be a JSON object"},
        {"a hosted request with a beta", request("trial", {"server-side-fallback-2026-07-01"}),
         "Only a Claude request may carry an anthropic-beta"},
        {"an Anthropic beta not accepted", request(std::nullopt, {"tools-2099"}), "Unsupported anthropic beta: tools-2099"},
        {"betas missing", cmd::Json{{"body", cmd::Json::object()}},
         "invalid args `betas` for command `claude_stream`: command claude_stream missing required key betas"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = stream(row.args);
        EXPECT_EQ(r.error(), row.error);
        EXPECT_TRUE(channel->messages.empty());
    }
    keys.fail_with("The keyring is locked");
    EXPECT_EQ(stream(request()).error(), "The keyring is locked");
    EXPECT_TRUE(channel->messages.empty());
    EXPECT_EQ(hosts.count(), 0u);
}

TEST_F(ClaudeStream, MissingCredentialsEndTheStreamWithACode) {
    auto r = stream(request("xai"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(channel->messages, (std::vector<cmd::Json>{cmd::Json::parse(
                                     R"({"event":"__error","data":{"status":400,"message":"Add your own AI key in Settings","code":"no_key"}})")}));

    // Without a session the hosted route does not even look at the body.
    session.reset();
    cmd::Json args = request("trial");
    args["body"] = "not an object";
    r = stream(args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(channel->messages, (std::vector<cmd::Json>{cmd::Json::parse(
                                     R"({"event":"__error","data":{"status":401,"message":"Add your own AI key in Settings","code":"not_signed_in"}})")}));
    EXPECT_EQ(hosts.count(), 0u);
}

TEST_F(ClaudeStream, RefusalsBecomeOneErrorWithTheRoutesWording) {
    store_key("anthropic_api_key", "sk-ant-test");
    store_key("openai_api_key", "sk-openai");
    struct Row {
        const char* name;
        std::optional<std::string> via;
        std::string path;
        int status;
        std::string body;
        std::string expected; // the error's data
    };
    const Row rows[] = {
        {"Anthropic's own message and type", std::nullopt, "/v1/messages", 401,
         R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
         R"({"status":401,"message":"invalid x-api-key","code":"authentication_error"})"},
        {"an empty Anthropic message is kept", std::nullopt, "/v1/messages", 400,
         R"({"error":{"type":"invalid_request_error","message":""}})",
         R"({"status":400,"message":"","code":"invalid_request_error"})"},
        {"an Anthropic answer that is not JSON", std::nullopt, "/v1/messages", 529, "<html>overloaded</html>",
         R"j({"status":529,"message":"Claude API error (529)"})j"},
        {"an Anthropic message that is not a string", std::nullopt, "/v1/messages", 500,
         R"({"error":{"message":7}})", R"j({"status":500,"message":"Claude API error (500)"})j"},
        {"another provider's wording", "openai", "/v1/responses", 429,
         R"({"error":{"message":"Rate limit reached","code":"rate_limit_exceeded"}})",
         R"({"status":429,"message":"Rate limit reached","code":"rate_limit_exceeded"})"},
        {"the hosted proxy's access code", "trial", "/v1/ai/messages", 402, R"({"error":"trial_spent"})",
         R"j({"status":402,"message":"AI provider error (402)","code":"trial_spent"})j"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        hosts.script(row.path, Script{row.status, "application/json", {row.body}});
        auto r = stream(request(row.via));
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_EQ(channel->messages.size(), 1u);
        EXPECT_EQ(channel->messages[0]["event"], "__error");
        EXPECT_EQ(channel->messages[0]["data"].dump(), row.expected);
    }
}

TEST_F(ClaudeStream, NoAnswerIsUnreachable) {
    store_key("anthropic_api_key", "sk-ant-test");
    testtls::Silent silent;
    settings.limit = std::chrono::seconds(1);
    struct Row {
        const char* name;
        net::Options options;
        std::string reason;
    };
    const Row rows[] = {
        {"nothing listens", hosts.options_to(aitest::closed_port()), "transport-error"},
        {"the time limit runs out before an answer", hosts.options_to(silent.port()), "(timed out)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cmd::Table t;
        claude::Settings s = settings;
        s.net = row.options;
        claude::register_commands(t, keys.keyring, s);
        table = std::move(t);
        auto r = stream(request());
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(channel->messages, (std::vector<cmd::Json>{cmd::Json::parse(
                                         R"({"event":"__error","data":{"status":0,"message":"Couldn't reach the AI service"}})")}));
        EXPECT_TRUE(logged(row.reason));
    }
}

TEST_F(ClaudeStream, AStreamThatBreaksOrRunsOutOfTimeKeepsItsEventsAndEndsInAnError) {
    store_key("anthropic_api_key", "sk-ant-test");
    const std::string first = "event: message_start\ndata: {}\n\n";
    struct Row {
        const char* name;
        Script::Then then;
    };
    for (const Row row : {Row{"the server hangs up", Script::Then::HangUp}, Row{"the time limit runs out", Script::Then::Hold}}) {
        SCOPED_TRACE(row.name);
        cmd::Table t;
        claude::Settings s = settings;
        s.limit = std::chrono::seconds(1);
        claude::register_commands(t, keys.keyring, s);
        table = std::move(t);
        hosts.script("/v1/messages", Script{200, "text/event-stream", {first}, row.then});
        auto r = stream(request());
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(channel->names(), (std::vector<std::string>{"message_start", "__error"}));
        EXPECT_EQ(channel->messages[1]["data"]["status"], 0);
        EXPECT_TRUE(logged("POST /v1/messages stream-error"));
    }
}

TEST_F(ClaudeStream, TheHostedRouteCarriesTheSessionAndDivertsUsage) {
    ai_route::TrialAllowance kept;
    kept.enabled = true;
    kept.request = ai_route::TrialRequest::Approved;
    kept.budget_micros = 5000;
    kept.remaining_micros = 5000;
    ai_route::remember(k_session.token, kept);
    hosts.script("/v1/ai/messages",
                 Script{200, "text/event-stream",
                        pieces_of("event: message_start\ndata: {}\n\n"
                                  "event: tuvora_usage\ndata: {\"costMicros\":1200,\"remainingMicros\":3800}\n\n"
                                  "event: tuvora_usage\ndata: {\"remainingMicros\":1}\n\n"
                                  "event: message_stop\ndata: {}\n\n",
                                  11)});
    cmd::Json args = request("trial");
    args["body"]["stream"] = false;
    auto r = stream(args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(channel->names(), (std::vector<std::string>{"message_start", "message_stop", "__end"}));

    const auto seen = hosts.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/v1/ai/messages");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer u_42.s3cret");
    EXPECT_EQ(seen[0].header("x-tuvora-machine"), k_session.machine);
    EXPECT_EQ(nlohmann::json::parse(seen[0].body)["stream"], true);
    EXPECT_FALSE(logged("s3cret"));

    // The report that lacks its cost changed nothing and announced nothing.
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].event, "ai-trial-usage");
    EXPECT_EQ(app.emitted[0].label, "");
    EXPECT_EQ(app.emitted[0].payload.dump(), R"({"costMicros":1200,"remainingMicros":3800})");
    auto now = ai_route::cached(k_session.token);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->remaining_micros, 3800u);
    EXPECT_EQ(now->spent_micros, 1200u);
    EXPECT_FALSE(now->blocked);
}

TEST_F(ClaudeStream, APageThatGoesAwayStopsTheRequest) {
    store_key("anthropic_api_key", "sk-ant-test");
    hosts.script("/v1/messages", Script{200, "text/event-stream", {"event: message_start\ndata: {}\n\n"}, Script::Then::Hold});
    auto ch = std::make_shared<RecordingChannel>();
    ch->close_after_first = true;
    auto r = stream(request(), ch);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(ch->names(), std::vector<std::string>{"message_start"});
    EXPECT_TRUE(logged("POST /v1/messages abandoned"));
    // The server notices that nobody reads any more, long before its answer would have ended.
    for (int i = 0; i < 500 && !hosts.client_left(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(hosts.client_left());
}

} // namespace
