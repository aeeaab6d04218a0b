/*
 * Checks the two ends of a provider call on literal input: the request that providers::outbound
 * builds, and the message, code and status that providers::refusal reads out of a failed answer.
 * Both run over tables of cases, and each row is traced by name so that a failure says which one
 * broke. The route number joins the two halves: outbound gives 0 for Anthropic, 1 for OpenAI, 2
 * for Gemini and 3 for xAI, and refusal takes the same number to know the shape of the error body.
 * Route 4, called hosted in the rows, appears only in the refusal cases.
 */
#include "providers.h"

#include <gtest/gtest.h>

using providers::Outbound;
using providers::Provider;
using providers::Refusal;

namespace {

// Flattens the headers in the order they were built, so one string comparison covers names,
// values, order and any header too many.
std::string headers_text(const Outbound& o) {
    std::string out;
    for (const auto& h : o.headers)
        out += h.name + ": " + h.value + "\n";
    return out;
}

// A std::string copy that can go into the beta lists below. The expected header spells the value
// out instead, so changing the accepted beta fails the first test until that row is changed too.
const std::string k_beta(providers::k_accepted_beta);

} // namespace

TEST(Outbound, BuildsEachProvidersRequest) {
    struct Case {
        const char* name;
        Provider provider;
        const char* body;
        std::vector<std::string> betas;
        const char* url;
        const char* headers;
        const char* sent_body;
        const char* label;
        int route;
    };
    // A beta given twice is sent twice, joined by a comma, not merged. Gemini takes its model in
    // the URL, so both model and stream leave the body, and its label is the path without the
    // alt=sse query. For the other providers stream ends up true whatever it was before: absent,
    // false or a string.
    const Case cases[] = {
        {"anthropic without betas", Provider::Anthropic, R"({"model":"claude-sonnet-5","max_tokens":8})", {},
         "https://api.anthropic.com/v1/messages", "x-api-key: KEY\nanthropic-version: 2023-06-01\n",
         R"({"model":"claude-sonnet-5","max_tokens":8,"stream":true})", "/v1/messages", 0},
        {"anthropic with the beta twice, stream false replaced", Provider::Anthropic,
         R"({"stream":false,"model":"claude-sonnet-5"})", {k_beta, k_beta}, "https://api.anthropic.com/v1/messages",
         "x-api-key: KEY\nanthropic-version: 2023-06-01\nanthropic-beta: server-side-fallback-2026-07-01,"
         "server-side-fallback-2026-07-01\n",
         R"({"stream":true,"model":"claude-sonnet-5"})", "/v1/messages", 0},
        {"openai", Provider::OpenAI, R"({"model":"gpt-5","input":[]})", {}, "https://api.openai.com/v1/responses",
         "authorization: Bearer KEY\n", R"({"model":"gpt-5","input":[],"stream":true})", "openai /v1/responses", 1},
        {"gemini drops model and stream", Provider::Gemini,
         R"({"stream":true,"model":"gemini-2.5-pro","contents":[{"role":"user"}]})", {},
         "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-pro:streamGenerateContent?alt=sse",
         "x-goog-api-key: KEY\n", R"({"contents":[{"role":"user"}]})",
         "gemini /v1beta/models/gemini-2.5-pro:streamGenerateContent", 2},
        {"xai", Provider::Xai, R"({"model":"grok-4","stream":"yes"})", {}, "https://api.x.ai/v1/responses",
         "authorization: Bearer KEY\n", R"({"model":"grok-4","stream":true})", "xai /v1/responses", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = providers::outbound(c.provider, "KEY", cmd::Json::parse(c.body), c.betas);
        // Stops the test here on a refusal, because the lines below reach into the result, which
        // then holds an error and no request.
        ASSERT_TRUE(o.ok()) << o.error();
        EXPECT_EQ(o->url, c.url);
        EXPECT_EQ(headers_text(*o), c.headers);
        // Compares the text, so key order counts: a stream key already there is replaced in place,
        // while a missing one is added at the end. This also relies on cmd::Json keeping the order
        // in which keys were read.
        EXPECT_EQ(o->body.dump(), c.sent_body);
        EXPECT_EQ(o->label, c.label);
        EXPECT_EQ(o->route, c.route);
    }
}

// Bodies and betas that must give an error and no request. The wording is compared exactly, so a
// changed message has to be changed here as well.
TEST(Outbound, RefusesWhatItCannotSendSafely) {
    struct Case {
        const char* name;
        Provider provider;
        const char* body;
        std::vector<std::string> betas;
        const char* expected;
    };
    // The same text is expected for each provider, so the Gemini and OpenAI rows use it too.
    const char* not_object = "Claude request body must be a JSON object";
    const char* only_claude = "Only a Claude request may carry an anthropic-beta";
    const char* not_model = "That is not a model id";
    // The order of the checks shows in the Gemini row with both a beta and the model "a/b": the
    // beta is reported, so it is looked at before the model. In the Anthropic row the accepted
    // beta passes and the message names the other one. A Gemini model becomes part of the URL
    // path, so an id with a slash, an @ or a question mark is refused just like a missing, empty
    // or non-string one.
    const Case cases[] = {
        {"array body", Provider::Anthropic, R"([{"model":"x"}])", {}, not_object},
        {"string body", Provider::Gemini, R"("hello")", {}, not_object},
        {"null body", Provider::OpenAI, "null", {}, not_object},
        {"openai with a beta", Provider::OpenAI, R"({"model":"gpt-5"})", {k_beta}, only_claude},
        {"xai with a beta", Provider::Xai, "{}", {"anything"}, only_claude},
        {"gemini with a beta, before the model", Provider::Gemini, R"({"model":"a/b"})", {k_beta}, only_claude},
        {"another anthropic beta", Provider::Anthropic, "{}", {k_beta, "prompt-caching-2024-07-31"},
         "Unsupported anthropic beta: prompt-caching-2024-07-31"},
        {"gemini without a model", Provider::Gemini, R"({"contents":[]})", {}, not_model},
        {"gemini with a number model", Provider::Gemini, R"({"model":25})", {}, not_model},
        {"gemini with a slash", Provider::Gemini, R"({"model":"gemini/../../v1/files"})", {}, not_model},
        {"gemini with a host", Provider::Gemini, R"({"model":"@evil.example"})", {}, not_model},
        {"gemini with a query", Provider::Gemini, R"({"model":"g?key=1"})", {}, not_model},
        {"gemini with an empty model", Provider::Gemini, R"({"model":""})", {}, not_model},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = providers::outbound(c.provider, "KEY", cmd::Json::parse(c.body), c.betas);
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.error(), c.expected);
    }
}

TEST(Refusal, WordsEachProvidersAnswer) {
    const std::string long_message(600, 'x');
    struct Case {
        const char* name;
        int route;
        int status;
        std::string body;
        Refusal expected;
    };
    // Each route finds its code elsewhere: OpenAI falls back from code to type, Gemini from the
    // first non-empty reason in details to status, and xAI uses the top-level code when error is a
    // plain string. Wording about quota, credit or spending limits turns the code into "billing",
    // whatever the case of the letters. Wording about a bad key turns a 400 or 403 into 401 but
    // leaves a 500 alone. Route 4 takes only a string error as its code and ignores such wording.
    const Case cases[] = {
        {"openai bad key", 1, 401,
         R"({"error":{"message":"Incorrect API key provided: sk-***","type":"invalid_request_error","code":"invalid_api_key"}})",
         {"Incorrect API key provided: sk-***", "invalid_api_key", 401}},
        {"openai code missing, type taken", 1, 429, R"({"error":{"message":"Slow down","type":"requests","code":null}})",
         {"Slow down", "requests", 429}},
        {"openai quota", 1, 429,
         R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota","code":"insufficient_quota"}})",
         {"You exceeded your current quota", "billing", 429}},
        {"anthropic low credit", 0, 400,
         R"({"type":"error","error":{"type":"invalid_request_error","message":"Your Credit Balance is too low"}})",
         {"Your Credit Balance is too low", "billing", 400}},
        {"anthropic bad key", 0, 401,
         R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
         {"invalid x-api-key", "authentication_error", 401}},
        {"anthropic 403 naming a bad key", 0, 403, R"({"error":{"type":"permission_error","message":"Invalid API Key"}})",
         {"Invalid API Key", "permission_error", 401}},
        {"anthropic empty strings skipped", 0, 500, R"({"error":{"type":"","message":""}})",
         {"AI provider error (500)", std::nullopt, 500}},
        {"gemini bad key", 2, 400,
         R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT",)"
         R"("details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo","reason":"API_KEY_INVALID"}]}})",
         {"API key not valid. Please pass a valid API key.", "API_KEY_INVALID", 401}},
        {"gemini first detail with a reason", 2, 429,
         R"({"error":{"message":"m","status":"RESOURCE_EXHAUSTED","details":[{"x":1},{"reason":""},{"reason":"R2"},{"reason":"R3"}]}})",
         {"m", "R2", 429}},
        {"gemini status when no reason", 2, 503, R"({"error":{"message":"busy","status":"UNAVAILABLE","details":{}}})",
         {"busy", "UNAVAILABLE", 503}},
        {"xai string error and top-level code", 3, 403,
         R"({"code":"Client specified an invalid argument","error":"Incorrect API key provided: xa***"})",
         {"Incorrect API key provided: xa***", "Client specified an invalid argument", 401}},
        {"xai object error", 3, 400, R"({"error":{"message":"bad model","code":"model_not_found"},"code":"top"})",
         {"bad model", "model_not_found", 400}},
        {"xai spending limit", 3, 429, R"({"error":"Your team has reached its monthly spending limit"})",
         {"Your team has reached its monthly spending limit", "billing", 429}},
        {"html gateway page", 0, 502, "<html><body>Bad gateway</body></html>",
         {"AI provider error (502)", std::nullopt, 502}},
        {"empty body", 1, 500, "", {"AI provider error (500)", std::nullopt, 500}},
        {"not JSON but names a bad key", 1, 403, "Forbidden: invalid api key",
         {"AI provider error (401)", std::nullopt, 401}},
        {"not JSON but speaks of billing", 2, 402, "billing problem", {"AI provider error (402)", "billing", 402}},
        {"a bad key only changes 400 and 403", 1, 500, R"({"error":{"message":"invalid api key"}})",
         {"invalid api key", std::nullopt, 500}},
        {"hosted code", 4, 403, R"({"error":"inactive","note":"billing"})", {"AI provider error (403)", "inactive", 403}},
        {"hosted key words ignored", 4, 400, R"({"error":"invalid api key"})",
         {"AI provider error (400)", "invalid api key", 400}},
        {"hosted object error", 4, 429, R"({"error":{"message":"m"}})", {"AI provider error (429)", std::nullopt, 429}},
        {"long message cut to 500 characters", 1, 400, R"({"error":{"message":")" + long_message + R"("}})",
         {std::string(500, 'x'), std::nullopt, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table keeps plain ints for easy writing, and the casts narrow them to the parameter
        // types. Comparing whole Refusal values checks message, code and status at once, so a row
        // with nullopt also proves that no code was made up.
        EXPECT_EQ(providers::refusal(static_cast<std::uint8_t>(c.route), static_cast<std::uint16_t>(c.status), c.body),
                  c.expected);
    }
}

// The letter used here takes two bytes in UTF-8, so the message is 600 characters but 1200 bytes.
// The limit of 500 must leave 1000 bytes; counting bytes would leave only 250 letters.
TEST(Refusal, CutsLongMessagesByCharactersNotBytes) {
    std::string message;
    for (int i = 0; i < 600; ++i)
        message += "é";
    // The letters can be pasted into the JSON text unescaped, since JSON strings may hold them as
    // they are.
    const Refusal r = providers::refusal(0, 400, R"({"error":{"message":")" + message + R"("}})");
    std::string expected;
    for (int i = 0; i < 500; ++i)
        expected += "é";
    EXPECT_EQ(r.message, expected);
}
