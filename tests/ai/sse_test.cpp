#include "claude.h"

#include "ai/literal_sse.h"

#include <gtest/gtest.h>

#include <random>

using claude::SseEvent;
using claude::SseParser;

namespace {

SseEvent ev(std::string name, std::optional<std::string> data = std::nullopt) {
    return SseEvent{std::move(name), std::move(data)};
}

std::vector<SseEvent> run(const std::vector<std::string_view>& pieces) {
    SseParser parser;
    std::vector<SseEvent> out;
    for (auto piece : pieces)
        for (auto& e : parser.push(piece))
            out.push_back(std::move(e));
    if (auto last = parser.finish())
        out.push_back(std::move(*last));
    return out;
}

struct Case {
    const char* name;
    std::string stream;
    std::vector<SseEvent> expected;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"two data lines join with a line feed", "data: a\ndata: b\n\n", {ev("message", "a\nb")}},
        {"a named event without data", "event: ping\n\n", {ev("ping")}},
        {"comment lines give nothing", ": keep-alive\n:another\n\n", {}},
        {"carriage-return line ends", "event: delta\r\ndata: {\"a\":1}\r\n\r\n", {ev("delta", "{\"a\":1}")}},
        {"one blank after the colon is dropped", "data:tight\n\ndata:  two\n\n",
         {ev("message", "tight"), ev("message", " two")}},
        {"other fields are ignored", "id: 7\nretry: 100\n\n", {}},
        {"a field without a colon has an empty value", "data\n\n", {ev("message", "")}},
        {"a later event name wins", "event: a\nevent: b\ndata: x\n\n", {ev("b", "x")}},
        {"the last block needs no blank line", "data: first\n\ndata: tail", {ev("message", "first"), ev("message", "tail")}},
        {"trailing line ends of the last block go", "data: tail\r\n\r", {ev("message", "tail")}},
        {"both block ends in one stream", "data: a\n\ndata: b\r\n\r\ndata: c\n\n",
         {ev("message", "a"), ev("message", "b"), ev("message", "c")}},
        {"a lone carriage return ends no line", "data: a\r\rdata: b\n\n", {ev("message", "a\r\rdata: b")}},
        {"the earliest block end wins", "data: x\n\r\n\r\ndata: y\n\n", {ev("message", "x"), ev("message", "y")}},
        {"invalid UTF-8 becomes the replacement character", "data: \xff\xfe!\n\n", {ev("message", "\xEF\xBF\xBD\xEF\xBF\xBD!")}},
        {"empty blocks give nothing", "\n\n\n\n\r\n\r\n", {}},
        {"a comment inside an event is skipped", "event: e\n: note\ndata: 1\n\n", {ev("e", "1")}},
        {"multi-line JSON data", "data: {\"a\":\ndata: 1}\n\n", {ev("message", "{\"a\":\n1}")}},
    };
    return all;
}

} // namespace

TEST(SseParser, TableHoldsWhereverTheStreamIsSplit) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run({c.stream}), c.expected);
        for (std::size_t i = 0; i <= c.stream.size(); ++i) {
            for (std::size_t j = i; j <= c.stream.size(); ++j) {
                SCOPED_TRACE(testing::Message() << "split at " << i << " and " << j);
                const std::string_view s(c.stream);
                ASSERT_EQ(run({s.substr(0, i), s.substr(i, j - i), s.substr(j)}), c.expected);
            }
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < c.stream.size(); ++i)
            bytes.push_back(std::string_view(c.stream).substr(i, 1));
        EXPECT_EQ(run(bytes), c.expected);
    }
}

TEST(SseParser, AnEventArrivesWithTheChunkThatEndsItsBlock) {
    SseParser parser;
    EXPECT_TRUE(parser.push("data: a\n").empty());
    EXPECT_EQ(parser.push("\ndata: b\r\n\r"), std::vector<SseEvent>{ev("message", "a")});
    EXPECT_EQ(parser.push("\n"), std::vector<SseEvent>{ev("message", "b")});
    EXPECT_FALSE(parser.finish().has_value());
}

TEST(SseParser, MatchesThePlainRuleOnRandomStreamsAndSplits) {
    // Streams built from the bytes that matter to the block rule, split at random places.
    const std::string alphabet[] = {"\n", "\r", "\r\n", "\n\n", "\r\n\r\n", "data: ", "event: e", ":", "x", "{}", "\xff"};
    std::mt19937 rng(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::string stream;
        const int parts = static_cast<int>(rng() % 30);
        for (int i = 0; i < parts; ++i)
            stream += alphabet[rng() % std::size(alphabet)];
        std::vector<std::string> pieces;
        for (std::size_t pos = 0; pos < stream.size();) {
            const std::size_t n = 1 + rng() % 6;
            pieces.push_back(stream.substr(pos, n));
            pos += n;
        }
        std::vector<std::string_view> views(pieces.begin(), pieces.end());
        SCOPED_TRACE(testing::Message() << "stream " << testing::PrintToString(stream));
        ssetest::LiteralParser literal;
        std::vector<SseEvent> expected;
        for (const auto& piece : pieces)
            for (auto& e : literal.push(piece))
                expected.push_back(std::move(e));
        if (auto last = literal.finish())
            expected.push_back(std::move(*last));
        ASSERT_EQ(run(views), expected);
    }
}

TEST(SseParser, KeepsOnlyTheUnfinishedTail) {
    // Many small events in many small pieces: what is consumed does not pile up.
    SseParser parser;
    std::size_t events = 0;
    const std::string block = "event: content_block_delta\ndata: {\"delta\":{\"text\":\"hi\"}}\n\n";
    for (int i = 0; i < 20000; ++i)
        for (std::size_t pos = 0; pos < block.size(); pos += 7)
            events += parser.push(std::string_view(block).substr(pos, 7)).size();
    EXPECT_EQ(events, 20000u);
    EXPECT_FALSE(parser.finish().has_value());
}

TEST(ChannelEvent, DataIsJsonWhenItIsExactlyOneValue) {
    struct Row {
        const char* name;
        std::optional<std::string> data;
        std::optional<cmd::Json> expected;
    };
    const std::string deep_ok = std::string(100, '[') + std::string(100, ']');
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const Row rows[] = {
        {"an object", R"({"type":"ping","n":[1,2]})", cmd::Json{{"type", "ping"}, {"n", {1, 2}}}},
        {"white space around a number", " 42 \n", cmd::Json(42)},
        {"plain text", "hello", cmd::Json("hello")},
        {"JSON followed by more text", R"({"a":1} and more)", cmd::Json(R"({"a":1} and more)")},
        {"two values", "1 2", cmd::Json("1 2")},
        {"empty data", "", cmd::Json("")},
        {"no data", std::nullopt, std::nullopt},
        {"a byte order mark is not white space", "\xEF\xBB\xBF{}", cmd::Json("\xEF\xBB\xBF{}")},
        {"nesting within bounds", deep_ok, cmd::Json::parse(deep_ok)},
        {"nesting beyond bounds is passed on as text", deep, cmd::Json(deep)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto e = claude::to_channel_event(SseEvent{"x", r.data});
        EXPECT_EQ(e.event, "x");
        EXPECT_EQ(e.data, r.expected);
        EXPECT_EQ(e.to_json().contains("data"), r.expected.has_value());
    }
}

TEST(ChannelEvent, ErrorsCarryACodeOnlyWhenThereIsOne) {
    EXPECT_EQ(claude::ClaudeEvent::error(0, "Couldn't reach the AI service").to_json().dump(),
              R"({"event":"__error","data":{"status":0,"message":"Couldn't reach the AI service"}})");
    EXPECT_EQ(claude::ClaudeEvent::error_code(400, "Add your own AI key in Settings", "no_key").to_json().dump(),
              R"({"event":"__error","data":{"status":400,"message":"Add your own AI key in Settings","code":"no_key"}})");
    EXPECT_EQ(claude::ClaudeEvent::end().to_json().dump(), R"({"event":"__end"})");
}
