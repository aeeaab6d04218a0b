// The chat stream's parser sees every byte of every answer, split however the network splits it:
// its throughput must not fall with the size of the pieces or of a block. The latency that a student
// feels is the time from a piece arriving to its event being handed to the page's channel.
#include "claude.h"

#include "ai/literal_sse.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// An Anthropic answer of `deltas` text deltas, as the API streams it.
std::string answer(int deltas) {
    std::string out = "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\","
                      "\"role\":\"assistant\",\"content\":[],\"usage\":{\"input_tokens\":812}}}\n\n";
    for (int i = 0; i < deltas; ++i)
        out += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":"
               "{\"type\":\"text_delta\",\"text\":\"a few words of the reply \"}}\n\n";
    out += "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    return out;
}

// One event whose data is a single long line, as a large tool input or a Gemini candidate can be.
std::string one_large_block(std::size_t bytes) {
    return "event: content_block_delta\ndata: {\"partial_json\":\"" + std::string(bytes, 'x') + "\"}\n\n";
}

template <typename Parser> std::size_t feed(Parser& parser, const std::string& text, std::size_t piece) {
    std::size_t events = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += piece)
        events += parser.push(std::string_view(text).substr(pos, piece)).size();
    return events;
}

template <typename Parser> void parse_answer(benchmark::State& state) {
    const std::string text = answer(4000);
    const auto piece = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        Parser parser;
        benchmark::DoNotOptimize(feed(parser, text, piece));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <typename Parser> void parse_large_block(benchmark::State& state) {
    const std::string text = one_large_block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Parser parser;
        benchmark::DoNotOptimize(feed(parser, text, 64));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseAnswer(benchmark::State& state) { parse_answer<claude::SseParser>(state); }
void BM_ParseAnswerLiteral(benchmark::State& state) { parse_answer<ssetest::LiteralParser>(state); }
void BM_ParseLargeBlockIn64BytePieces(benchmark::State& state) { parse_large_block<claude::SseParser>(state); }
void BM_ParseLargeBlockIn64BytePiecesLiteral(benchmark::State& state) { parse_large_block<ssetest::LiteralParser>(state); }

BENCHMARK(BM_ParseAnswer)->Arg(1)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_ParseAnswerLiteral)->Arg(1)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_ParseLargeBlockIn64BytePieces)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_ParseLargeBlockIn64BytePiecesLiteral)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20);

// A channel that hands each message on the way the page's does: serialised into the outgoing queue.
struct QueueChannel final : cmd::Channel {
    std::vector<std::string> queue;
    void send(const cmd::Json& message) override { queue.push_back(message.dump()); }
};

// From one piece arriving (a typical text delta) to its message being on the page's queue: the
// parser, the data read as JSON, the channel message built and sent.
void BM_PieceToChannel(benchmark::State& state) {
    const std::string piece = "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
                              "\"delta\":{\"type\":\"text_delta\",\"text\":\"a few words of the reply \"}}\n\n";
    claude::SseParser parser;
    QueueChannel channel;
    for (auto _ : state) {
        for (const auto& event : parser.push(piece))
            channel.send(claude::to_channel_event(event).to_json());
        if (channel.queue.size() > 4096)
            channel.queue.clear();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PieceToChannel);

} // namespace
