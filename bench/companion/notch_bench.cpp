// One render of the notch card's pure part for the largest snapshot the card keeps (16 classes,
// 16 study blocks, 16 breaks, 10 due items, every text at its longest): the text for the phase, the
// layout of its look, the silhouette and the clock's colours. The goal is under 20 µs per render.
#include "notch/geometry.h"
#include "notch/text.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

constexpr std::int64_t k_now = 1'741'564'800'000 + 10 * notch::k_hour_ms;
constexpr std::int64_t M = notch::k_minute_ms;

std::string longest(std::string_view stem) {
    std::string s(stem);
    while (s.size() < 100)
        s += " and more words";
    return s;
}

notch::Slot slot(std::string_view kind, int i, std::int64_t start, std::int64_t end) {
    notch::Slot s;
    s.title = longest(fmt::format("{} {}", kind, i));
    s.unit = fmt::format("COMP{}", 1000 + i);
    s.label = longest("Unit label");
    s.place = longest("Building");
    s.start = start;
    s.end = end;
    s.hue = "#aa3344";
    s.id = fmt::format("block-{:04}", i);
    s.goal = longest("Goal");
    return s;
}

// Everything already cleaned, as the card keeps it after a publish.
notch::NotchContent maximal(bool block_running) {
    notch::NotchContent raw;
    raw.tz_offset_min = 600;
    raw.ask = true;
    raw.unit = "COMP1511";
    raw.unit_label = "Programming Fundamentals";
    for (int i = 0; i < 16; ++i) {
        // Classes, breaks and blocks later today, so the general peek scans them all.
        raw.classes.push_back(slot("Class", i, k_now + (30 + i * 20) * M, k_now + (50 + i * 20) * M));
        raw.breaks.push_back(slot("Break", i, k_now + (60 + i * 20) * M, k_now + (70 + i * 20) * M));
        notch::Slot b = slot("Block", i, k_now + (15 + i * 20) * M, k_now + (25 + i * 20) * M);
        b.answered = true;
        raw.blocks.push_back(b);
    }
    if (block_running) {
        notch::Slot& b = raw.blocks.back();
        b.answered = false;
        b.start = k_now - 20 * M;
        b.end = k_now + 40 * M;
        b.started = k_now - 19 * M;
    }
    for (int i = 0; i < 10; ++i) {
        notch::Due d;
        d.title = longest("Assignment");
        d.unit = fmt::format("MATH{}", 2000 + i);
        d.label = longest("Linear algebra");
        d.at = k_now + (i + 1) * 26 * notch::k_hour_ms;
        raw.due.push_back(d);
    }
    return notch::sanitise(std::move(raw));
}

void render(benchmark::State& state, bool block_running) {
    const notch::NotchContent content = maximal(block_running);
    const std::optional<std::string> seen =
        block_running ? std::nullopt : std::optional(longest("A line said"));
    const notch::Shape shape{440, 128, 10, 22};
    for (auto _ : state) {
        notch::Text text = notch::text_for(notch::Phase::peek(), content, k_now, true, seen);
        const std::uint8_t look = text.actions.empty() ? 2 : 6;
        const notch::Layout layout =
            notch::layout(look, static_cast<std::uint8_t>(text.actions.size()), shape, 200, 32);
        const notch::Outline path = notch::outline(shape);
        std::optional<notch::CardColours> colours;
        if (text.clock)
            colours = notch::card_colours(*text.clock);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(layout);
        benchmark::DoNotOptimize(path);
        benchmark::DoNotOptimize(colours);
    }
}

void BM_RenderBlockPeek(benchmark::State& state) {
    render(state, true);
}
BENCHMARK(BM_RenderBlockPeek);

void BM_RenderGeneralPeek(benchmark::State& state) {
    render(state, false);
}
BENCHMARK(BM_RenderGeneralPeek);

} // namespace
