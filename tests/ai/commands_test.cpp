#include "providers.h"

#include "support/fake_keyring.h"
#include "log.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The status record as the interface receives it, written out in full so that key order counts.
std::string status_text(const char* active, const char* selected, std::array<bool, 4> keys,
                        std::array<const char*, 4> models = {}) {
    auto quoted = [](const char* v) { return v ? std::string("\"") + v + "\"" : std::string("null"); };
    const char* ids[] = {"anthropic", "openai", "gemini", "xai"};
    std::string out = "{\"active\":" + quoted(active) + ",\"selected\":" + quoted(selected) + ",\"providers\":[";
    for (int i = 0; i < 4; ++i) {
        if (i)
            out += ",";
        out += std::string("{\"id\":\"") + ids[i] + "\",\"hasKey\":" + (keys[i] ? "true" : "false") +
               ",\"model\":" + quoted(models[i]) + "}";
    }
    return out + "]}";
}

class ProviderCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        app.p.app_data = dir.path() / "data";
        providers::register_commands(table, keys.keyring, net::Options{});
    }

    CallResult run(const std::string& name, cmd::Json args) { return call(table, app, name, std::move(args)); }
    // The answer's JSON text, or "error: " and the error text.
    std::string outcome(const std::string& name, cmd::Json args) {
        auto r = run(name, std::move(args));
        EXPECT_TRUE(r.handled) << name;
        return r.ok() ? r.json().dump() : "error: " + r.error();
    }
    fs::path choice_file() const { return app.p.app_data / "ai.json"; }
    std::string choice_text() const { return fs::exists(choice_file()) ? read_file(choice_file()) : "<none>"; }

    TempDir dir;
    TestApp app;
    testkeys::Keys keys;
    cmd::Table table;
};

} // namespace

TEST_F(ProviderCommands, RegistersTheSixCommands) {
    for (const char* name : {"ai_providers_status", "ai_key_set", "ai_key_clear", "ai_provider_select",
                             "ai_model_select", "ai_key_check"})
        EXPECT_TRUE(table.contains(name)) << name;
    EXPECT_EQ(table.size(), 6u);
}

TEST_F(ProviderCommands, AnswerTheStatusAfterEveryChange) {
    struct Step {
        const char* name;
        const char* command;
        cmd::Json args;
        std::string expected;
    };
    const Step steps[] = {
        {"no key at all", "ai_providers_status", cmd::Json::object(), status_text(nullptr, nullptr, {})},
        {"a first key selects its provider", "ai_key_set", {{"provider", "gemini"}, {"key", " AIza-g \n"}},
         status_text("gemini", "gemini", {false, false, true, false})},
        {"a second key keeps the selection", "ai_key_set", {{"provider", "openai"}, {"key", "sk-o"}},
         status_text("gemini", "gemini", {false, true, true, false})},
        {"a model with spaces is stored trimmed", "ai_model_select", {{"provider", "xai"}, {"model", "  grok-4 "}},
         status_text("gemini", "gemini", {false, true, true, false}, {nullptr, nullptr, nullptr, "grok-4"})},
        {"selecting a provider without a key", "ai_provider_select", {{"provider", "xai"}},
         status_text("openai", "xai", {false, true, true, false}, {nullptr, nullptr, nullptr, "grok-4"})},
        {"its key makes it active", "ai_key_set", {{"provider", "xai"}, {"key", "xai-k"}},
         status_text("xai", "xai", {false, true, true, true}, {nullptr, nullptr, nullptr, "grok-4"})},
        {"clearing the selected key", "ai_key_clear", {{"provider", "xai"}},
         status_text("openai", "xai", {false, true, true, false}, {nullptr, nullptr, nullptr, "grok-4"})},
        {"clearing a missing key", "ai_key_clear", {{"provider", "anthropic"}},
         status_text("openai", "xai", {false, true, true, false}, {nullptr, nullptr, nullptr, "grok-4"})},
        {"a model for another provider", "ai_model_select", {{"provider", "anthropic"}, {"model", "claude-opus-5"}},
         status_text("openai", "xai", {false, true, true, false}, {"claude-opus-5", nullptr, nullptr, "grok-4"})},
        {"a blank model clears", "ai_model_select", {{"provider", "xai"}, {"model", " \t "}},
         status_text("openai", "xai", {false, true, true, false}, {"claude-opus-5", nullptr, nullptr, nullptr})},
        {"a null model clears", "ai_model_select", {{"provider", "anthropic"}, {"model", nullptr}},
         status_text("openai", "xai", {false, true, true, false})},
        {"a missing model clears", "ai_model_select", {{"provider", "gemini"}},
         status_text("openai", "xai", {false, true, true, false})},
        {"clearing the rest", "ai_key_clear", {{"provider", "openai"}},
         status_text("gemini", "xai", {false, false, true, false})},
        {"the last key", "ai_key_clear", {{"provider", "gemini"}}, status_text(nullptr, "xai", {})},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(outcome(s.command, s.args), s.expected);
        EXPECT_EQ(outcome("ai_providers_status", cmd::Json::object()), s.expected);
    }
    EXPECT_EQ(choice_text(), "{\n  \"selected\": \"xai\",\n  \"models\": {}\n}");
}

TEST_F(ProviderCommands, ActiveFallsBackInTheFixedOrder) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<const char*> keys;
        const char* active;
    };
    const Case cases[] = {
        {"selected without a key", R"({"selected":"gemini"})", {"xai_api_key", "openai_api_key"}, "openai"},
        {"selected with a key", R"({"selected":"xai"})", {"xai_api_key", "anthropic_api_key"}, "xai"},
        {"nothing selected", "{}", {"xai_api_key", "gemini_api_key"}, "gemini"},
        {"no key", R"({"selected":"openai"})", {}, nullptr},
        {"an unreadable file", R"({"selected":"openai","selected":"openai"})", {"xai_api_key"}, "xai"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys.reset();
        dir.write("data/ai.json", c.file);
        for (const char* k : c.keys)
            ASSERT_TRUE(keys.keyring.secret_set(k, "k").ok());
        auto r = run("ai_providers_status", cmd::Json::object());
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.json()["active"], c.active ? cmd::Json(c.active) : cmd::Json(nullptr));
    }
}

TEST_F(ProviderCommands, RefuseBadArgumentsWithTheirOwnWording) {
    const std::string unknown = "error: Unknown AI provider";
    const std::string not_model = "error: That is not a model id";
    struct Case {
        const char* name;
        const char* command;
        cmd::Json args;
        std::string expected;
    };
    const Case cases[] = {
        {"provider in capitals", "ai_key_set", {{"provider", "OpenAI"}, {"key", "k"}}, unknown},
        {"provider with a space", "ai_key_clear", {{"provider", "openai "}}, unknown},
        {"unknown provider", "ai_provider_select", {{"provider", "mistral"}}, unknown},
        {"empty provider", "ai_model_select", {{"provider", ""}, {"model", "m"}}, unknown},
        {"unknown provider before the model", "ai_model_select", {{"provider", "Gemini"}, {"model", "a/b"}}, unknown},
        {"unknown provider for a check", "ai_key_check", {{"provider", "trial"}}, unknown},
        {"a 101-byte model", "ai_model_select", {{"provider", "openai"}, {"model", std::string(101, 'm')}}, not_model},
        {"a model with a slash", "ai_model_select", {{"provider", "gemini"}, {"model", "models/gemini"}}, not_model},
        {"a model with a colon", "ai_model_select", {{"provider", "xai"}, {"model", "grok:4"}}, not_model},
        {"a model with an inner space", "ai_model_select", {{"provider", "anthropic"}, {"model", "claude 5"}},
         not_model},
        {"an empty key", "ai_key_set", {{"provider", "openai"}, {"key", " \n "}},
         "error: Secret value must not be empty"},
        {"a key over 512 bytes", "ai_key_set", {{"provider", "xai"}, {"key", std::string(513, 'k')}},
         "error: Secret value is too long (max 512 bytes)"},
        {"no provider", "ai_key_set", {{"key", "k"}},
         "error: invalid args `provider` for command `ai_key_set`: command ai_key_set missing required key provider"},
        {"no key", "ai_key_set", {{"provider", "xai"}},
         "error: invalid args `key` for command `ai_key_set`: command ai_key_set missing required key key"},
        {"a model that is a number", "ai_model_select", {{"provider", "xai"}, {"model", 4}},
         "error: invalid args `model` for command `ai_model_select`: invalid type: integer `4`, expected a string"},
    };
    dir.write("data/ai.json", R"({"selected":"openai","models":{"openai":"gpt-5"}})");
    const std::string before = choice_text();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.command, c.args), c.expected);
        EXPECT_EQ(choice_text(), before);
    }
    EXPECT_TRUE(keys.items().empty());
}

TEST_F(ProviderCommands, AStoredKeyIsTrimmedAndGoesOnlyToTheKeyring) {
    std::vector<tlog::Record> records;
    tlog::set_sink([&records](const tlog::Record& r) { records.push_back(r); }, tlog::Level::Trace);
    ASSERT_TRUE(run("ai_key_set", {{"provider", "openai"}, {"key", "  sk-proj-SECRET-1 \n"}}).ok());
    ASSERT_TRUE(run("ai_key_set", {{"provider", "anthropic"}, {"key", "sk-ant-SECRET-2"}}).ok());
    ASSERT_TRUE(run("ai_model_select", {{"provider", "openai"}, {"model", "gpt-5"}}).ok());
    tlog::set_sink({});

    EXPECT_EQ(keys.items(), (std::map<std::string, std::string>{{"anthropic_api_key", "sk-ant-SECRET-2"},
                                                                      {"openai_api_key", "sk-proj-SECRET-1"}}));
    EXPECT_EQ(choice_text(), "{\n  \"selected\": \"openai\",\n  \"models\": {\n    \"openai\": \"gpt-5\"\n  }\n}");
    for (const auto& r : records)
        EXPECT_EQ(r.text.find("SECRET"), std::string::npos) << r.text;
}

TEST_F(ProviderCommands, ClearingAKeyLeavesTheChoiceFileAlone) {
    ASSERT_TRUE(keys.keyring.secret_set("gemini_api_key", "AIza").ok());
    EXPECT_EQ(outcome("ai_key_clear", {{"provider", "gemini"}}), status_text(nullptr, nullptr, {}));
    EXPECT_FALSE(fs::exists(app.p.app_data)); // nothing written, not even the folder

    // A broken file stays as it was; the status reads it as empty.
    dir.write("data/ai.json", "{broken");
    EXPECT_EQ(outcome("ai_key_clear", {{"provider", "gemini"}}), status_text(nullptr, nullptr, {}));
    EXPECT_EQ(choice_text(), "{broken");
}

TEST_F(ProviderCommands, EveryChangeRewritesABrokenOrDirtyFile) {
    struct Case {
        const char* name;
        const char* file;
        const char* command;
        cmd::Json args;
        const char* expected_file;
    };
    const Case cases[] = {
        {"invalid model dropped on the next save",
         R"({"selected":"xai","models":{"openai":"gpt/5","xai":"grok-4"},"old":true})", "ai_provider_select",
         {{"provider", "xai"}},
         "{\n  \"selected\": \"xai\",\n  \"models\": {\n    \"xai\": \"grok-4\"\n  }\n}"},
        {"unknown provider empties it all", R"({"selected":"mistral","models":{"openai":"gpt-5"}})",
         "ai_model_select", {{"provider", "gemini"}, {"model", nullptr}},
         "{\n  \"selected\": null,\n  \"models\": {}\n}"},
        {"a key with a selection written anyway", R"({"selected":"anthropic"})", "ai_key_set",
         {{"provider", "openai"}, {"key", "sk"}}, "{\n  \"selected\": \"anthropic\",\n  \"models\": {}\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("data/ai.json", c.file);
        auto r = run(c.command, c.args);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(choice_text(), c.expected_file);
    }
}

TEST_F(ProviderCommands, AStatusWithAnInvalidModelShowsOnlyTheValidOnes) {
    dir.write("data/ai.json", R"({"models":{"openai":"gpt 5","gemini":"gemini-2.5-pro"}})");
    EXPECT_EQ(outcome("ai_providers_status", cmd::Json::object()),
              status_text(nullptr, nullptr, {}, {nullptr, nullptr, "gemini-2.5-pro", nullptr}));
}

TEST_F(ProviderCommands, AFailedSaveKeepsTheKeyAndTheFile) {
    // A folder in the file's place makes every save fail after the keyring has done its part.
    fs::create_directories(choice_file());
    auto r = run("ai_key_set", {{"provider", "xai"}, {"key", "xai-key"}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Is a directory (os error 21)");
    EXPECT_EQ(keys.items(), (std::map<std::string, std::string>{{"xai_api_key", "xai-key"}}));
    EXPECT_TRUE(fs::is_directory(choice_file()));
    EXPECT_EQ(run("ai_provider_select", {{"provider", "xai"}}).error(), "Is a directory (os error 21)");
    EXPECT_EQ(run("ai_model_select", {{"provider", "xai"}, {"model", "m"}}).error(), "Is a directory (os error 21)");
    // The status still reads: no selection, and the key found.
    EXPECT_EQ(outcome("ai_providers_status", cmd::Json::object()),
              status_text("xai", nullptr, {false, false, false, true}));

    TestApp homeless;
    cmd::Table t;
    providers::register_commands(t, keys.keyring, net::Options{});
    EXPECT_EQ(call(t, homeless, "ai_provider_select", {{"provider", "xai"}}).error(), "No app data folder");
    EXPECT_EQ(call(t, homeless, "ai_providers_status", cmd::Json::object()).json().dump(),
              status_text("xai", nullptr, {false, false, false, true}));
}

TEST_F(ProviderCommands, AKeyringFailureIsAnsweredWithItsWording) {
    ASSERT_TRUE(keys.keyring.secret_set("openai_api_key", "sk").ok());
    const std::string failure = secrets::unavailable("the collection is locked");
    keys.fail_with(failure);
    struct Case {
        const char* command;
        cmd::Json args;
    };
    const Case cases[] = {
        {"ai_providers_status", cmd::Json::object()},
        {"ai_key_set", {{"provider", "openai"}, {"key", "sk-2"}}},
        {"ai_key_clear", {{"provider", "openai"}}},
        {"ai_provider_select", {{"provider", "gemini"}}},
        {"ai_model_select", {{"provider", "gemini"}, {"model", "g"}}},
        {"ai_key_check", {{"provider", "openai"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(outcome(c.command, c.args), "error: " + failure);
    }
    keys.fail_with(std::nullopt);
    // The refused store changed nothing; the selections made meanwhile were saved before the status
    // read failed.
    EXPECT_EQ(keys.items(), (std::map<std::string, std::string>{{"openai_api_key", "sk"}}));
    EXPECT_EQ(outcome("ai_providers_status", cmd::Json::object()),
              status_text("openai", "gemini", {false, true, false, false}, {nullptr, nullptr, "g", nullptr}));
}

TEST_F(ProviderCommands, AKeyCheckWithoutAKeyAsksNobody) {
    for (const char* p : {"anthropic", "openai", "gemini", "xai"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(outcome("ai_key_check", {{"provider", p}}), R"({"ok":false,"detail":"no_key","models":[]})");
    }
}

TEST_F(ProviderCommands, ConcurrentChangesKeepEachOthersEdits) {
    constexpr int k_rounds = 40;
    std::vector<std::thread> threads;
    for (auto p : providers::k_all) {
        threads.emplace_back([this, p] {
            for (int i = 0; i < k_rounds; ++i)
                EXPECT_TRUE(providers::model_select(app.p, keys.keyring, p, fmt::format("{}-{}", providers::id(p), i)).ok());
        });
    }
    threads.emplace_back([this] {
        for (int i = 0; i < k_rounds; ++i)
            EXPECT_TRUE(providers::provider_select(app.p, keys.keyring, providers::Provider::Gemini).ok());
    });
    for (auto& t : threads)
        t.join();
    const auto last = std::to_string(k_rounds - 1);
    providers::Choice expected;
    expected.selected = providers::Provider::Gemini;
    for (auto p : providers::k_all)
        expected.models[p] = fmt::format("{}-{}", providers::id(p), last);
    EXPECT_EQ(providers::load_choice(app.p), expected);
}
