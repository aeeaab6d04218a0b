#include "providers.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using providers::Choice;
using providers::Provider;

namespace {

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

} // namespace

TEST(ProviderIds, ParseOnlyTheFourIdsExactly) {
    struct Case {
        const char* text;
        std::optional<Provider> expected;
    };
    const Case cases[] = {
        {"anthropic", Provider::Anthropic}, {"openai", Provider::OpenAI}, {"gemini", Provider::Gemini},
        {"xai", Provider::Xai},             {"OpenAI", std::nullopt},     {" xai", std::nullopt},
        {"gemini\n", std::nullopt},         {"", std::nullopt},           {"trial", std::nullopt},
        {"claude", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = providers::parse(c.text);
        if (c.expected) {
            ASSERT_TRUE(p.ok());
            EXPECT_EQ(*p, *c.expected);
            EXPECT_EQ(providers::id(*p), c.text);
        } else {
            ASSERT_FALSE(p.ok());
            EXPECT_EQ(p.error(), "Unknown AI provider");
        }
    }
}

TEST(ModelIds, AreOneToAHundredBytesOfLettersDigitsDashDotAndUnderscore) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"claude-sonnet-5", true},
        {"gpt-4.1_mini", true},
        {"A", true},
        {std::string(100, 'm'), true},
        {std::string(101, 'm'), false},
        {"", false},
        {"models/gemini", false},
        {"gpt:5", false},
        {"gpt 5", false},
        {"grok?x=1", false},
        {"gémini", false},
        {"../x", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(providers::valid_model_id(c.text), c.valid);
    }
}

TEST(ChoiceFile, ReadsStrictlyAndTreatsAnyFaultAsUnreadable) {
    const Choice empty;
    Choice full;
    full.selected = Provider::Gemini;
    full.models = {{Provider::OpenAI, "gpt-5"}, {Provider::Gemini, "gemini-2.5-pro"}};
    Choice only_xai;
    only_xai.selected = Provider::Xai;
    Choice later_model;
    later_model.models = {{Provider::OpenAI, "gpt-second"}};
    Choice valid_kept;
    valid_kept.models = {{Provider::Xai, "grok-4"}};

    struct Case {
        const char* name;
        std::string text;
        std::optional<Choice> expected;
    };
    const Case cases[] = {
        {"empty object", "{}", empty},
        {"both fields", R"({"selected":"gemini","models":{"openai":"gpt-5","gemini":"gemini-2.5-pro"}})", full},
        {"null selection", R"({"selected":null,"models":{}})", empty},
        {"unknown fields ignored", R"({"theme":"dark","selected":"xai","extra":{"a":[1]}})", only_xai},
        {"unknown field twice ignored", R"({"x":1,"x":2,"selected":"xai"})", only_xai},
        {"provider twice inside models keeps the later",
         R"({"models":{"openai":"gpt-first","openai":"gpt-second"}})", later_model},
        {"invalid models dropped, valid kept",
         R"({"models":{"openai":"gpt/5","xai":"grok-4","gemini":")" + std::string(101, 'g') + R"("}})",
         valid_kept},
        {"empty model dropped", R"({"models":{"openai":""}})", empty},
        {"selected twice", R"({"selected":"xai","selected":"xai"})", std::nullopt},
        {"models twice", R"({"models":{},"models":{}})", std::nullopt},
        {"unknown selected provider", R"({"selected":"mistral"})", std::nullopt},
        {"selected in capitals", R"({"selected":"OpenAI"})", std::nullopt},
        {"unknown provider in models", R"({"models":{"openai":"gpt-5","mistral":"large"}})", std::nullopt},
        {"selected is a number", R"({"selected":3})", std::nullopt},
        {"selected is an object", R"({"selected":{"id":"xai"}})", std::nullopt},
        {"models is a list", R"({"models":["gpt-5"]})", std::nullopt},
        {"models is null", R"({"models":null})", std::nullopt},
        {"a model is a number", R"({"models":{"openai":5}})", std::nullopt},
        {"a model is null", R"({"models":{"openai":null}})", std::nullopt},
        {"top level is a list", R"([{"selected":"xai"}])", std::nullopt},
        {"top level is null", "null", std::nullopt},
        {"not JSON", "selected = xai", std::nullopt},
        {"cut short", R"({"selected":"xai")", std::nullopt},
        {"empty text", "", std::nullopt},
        {"byte order mark", "\xEF\xBB\xBF{}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(providers::parse_choice(c.text), c.expected);
    }
}

TEST(ChoiceFile, IsWrittenWithTwoSpacesInTheFixedOrderWithoutAFinalLineBreak) {
    Choice all;
    all.selected = Provider::OpenAI;
    // Inserted against the fixed order on purpose.
    all.models = {{Provider::Xai, "grok-4"}, {Provider::Anthropic, "claude-opus-5"}, {Provider::Gemini, "g-2"}};
    struct Case {
        const char* name;
        Choice choice;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing chosen", Choice{}, "{\n  \"selected\": null,\n  \"models\": {}\n}"},
        {"a selection and models", all,
         "{\n  \"selected\": \"openai\",\n  \"models\": {\n    \"anthropic\": \"claude-opus-5\",\n"
         "    \"gemini\": \"g-2\",\n    \"xai\": \"grok-4\"\n  }\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = providers::serialise_choice(c.choice);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(providers::parse_choice(text), c.choice);
    }
}

TEST(ChoiceFile, LoadsTheEmptyChoiceWhenTheFileCannotBeRead) {
    TempDir dir;
    Paths none;
    EXPECT_EQ(providers::load_choice(none), Choice{});

    Paths paths;
    paths.app_data = dir.path() / "data";
    EXPECT_EQ(providers::load_choice(paths), Choice{}); // no folder, no file
    fs::create_directories(paths.app_data / "ai.json"); // a folder where the file should be
    EXPECT_EQ(providers::load_choice(paths), Choice{});
    fs::remove(paths.app_data / "ai.json");
    dir.write("data/ai.json", R"({"selected":"anthropic","models":{"anthropic":"claude-x"}})");
    Choice expected;
    expected.selected = Provider::Anthropic;
    expected.models = {{Provider::Anthropic, "claude-x"}};
    EXPECT_EQ(providers::load_choice(paths), expected);
}

TEST(ChoiceFile, SavingMakesTheFolderAndReplacesTheFileWhole) {
    TempDir dir;
    Paths paths;
    paths.app_data = dir.path() / "deep" / "data";
    Choice choice;
    choice.selected = Provider::Xai;
    choice.models = {{Provider::Xai, "grok-4"}};
    ASSERT_TRUE(providers::save_choice(paths, choice).ok());
    EXPECT_EQ(read_file(paths.app_data / "ai.json"), providers::serialise_choice(choice));
    EXPECT_EQ(providers::load_choice(paths), choice);

    ASSERT_TRUE(providers::save_choice(paths, Choice{}).ok());
    EXPECT_EQ(providers::load_choice(paths), Choice{});
    // Nothing is left beside the file: the temporary copy took its name.
    EXPECT_EQ(folder_names(paths.app_data), std::vector<std::string>{"ai.json"});
}

TEST(ChoiceFile, ASaveThatFailsSaysWhyAndLeavesNothingBehind) {
    TempDir dir;
    dir.write("file", "not a folder");
    Paths in_the_way;
    in_the_way.app_data = dir.path() / "file" / "data";
    Paths target_is_folder;
    target_is_folder.app_data = dir.path() / "data";
    fs::create_directories(target_is_folder.app_data / "ai.json");

    struct Case {
        const char* name;
        Paths paths;
        std::string expected;
    };
    const Case cases[] = {
        {"no app data folder", Paths{}, "No app data folder"},
        {"the folder cannot be made", in_the_way, os_error(ENOTDIR)},
        {"a folder holds the file's name", target_is_folder, os_error(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = providers::save_choice(c.paths, Choice{});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected);
    }
    EXPECT_EQ(folder_names(target_is_folder.app_data), std::vector<std::string>{"ai.json"});
    EXPECT_TRUE(fs::is_directory(target_is_folder.app_data / "ai.json"));
}
