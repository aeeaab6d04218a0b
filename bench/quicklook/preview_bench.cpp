// The preview pipeline's heavy steps on large outputs: rendering a 30 MiB page, and fingerprinting an
// output of 90 MiB (page and attachments) as the typical-run choice does after each run.
#include "quicklook/digest.h"
#include "quicklook/preview.h"
#include "quicklook/render.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "tuvora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
};

std::string random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen());
    return out;
}

// A document of paragraphs and tables, `target` bytes long.
std::string document_page(std::size_t target) {
    std::string page = "<!DOCTYPE html><html><head><style>p{margin:0 0 4}td{border:1 solid #999}</style></head><body>";
    for (int i = 0; page.size() < target; ++i)
        page += fmt::format("<p style=\"font-size:12\">Paragraph {} with <b>bold</b> and <i>italic</i> words &amp; "
                            "more.</p><table><tr><td>{}</td><td>{}</td></tr></table>\n",
                            i, i * 3, i * 7);
    return page + "</body></html>";
}

void BM_RenderDir30MiB(benchmark::State& state) {
    Folder f;
    const fs::path out = f.path / "doc.qlpreview";
    fs::create_directories(out);
    std::ofstream(out / "Preview.html", std::ios::binary) << document_page(30u << 20);
    for (auto _ : state) {
        auto r = quicklook::render_dir(out, quicklook::k_picture_budget);
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RenderDir30MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Fingerprints90MiB(benchmark::State& state) {
    Folder f;
    const fs::path out = f.path / "deck.qlpreview";
    fs::create_directories(out);
    std::string html = "<html><body>";
    for (int i = 0; html.size() < (16u << 20); ++i)
        html += fmt::format("<div class=\"slide\"><img src=\"Attachment{}.png\"><p>Slide {} text</p></div>\n",
                            1 + i % 2, i);
    html += "<img src=\"Attachment3.pdf\"></body></html>";
    std::ofstream(out / "Preview.html", std::ios::binary) << html;
    std::ofstream(out / "Attachment1.png", std::ios::binary) << random_bytes(13u << 20, 1);
    std::ofstream(out / "Attachment2.png", std::ios::binary) << random_bytes(13u << 20, 2);
    std::ofstream(out / "Attachment3.pdf", std::ios::binary)
        << "%PDF-1.7 /CreationDate (D:2026) /ID [<a><b>]" + random_bytes(48u << 20, 3);
    state.counters["MiB"] = static_cast<double>(quicklook::dir_bytes(out)) / (1 << 20);
    for (auto _ : state) {
        auto prints = quicklook::fingerprints(out);
        if (!prints)
            state.SkipWithError("no fingerprints");
        benchmark::DoNotOptimize(prints);
    }
}
BENCHMARK(BM_Fingerprints90MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// A cache hit of a PDF preview of `state.range(0)` MiB: the lookup under the lock, reading and the
// strict parse of preview.json (the bridge's part comes on top; bench/previews.mjs measures it).
void BM_CacheHit(benchmark::State& state) {
    Folder f;
    const std::string key(64, 'a');
    fs::create_directories(f.path / "ql" / key);
    quicklook::Preview p;
    p.kind = quicklook::PreviewKind::Pdf;
    p.pdf = quicklook::base64(random_bytes(static_cast<std::size_t>(state.range(0)) * 3 / 4 << 20, 4));
    std::ofstream(f.path / "ql" / key / "preview.json", std::ios::binary) << quicklook::write_preview(p).value();
    const quicklook::Runner never = [](const fs::path&, const fs::path&) -> util::Result<void> {
        return util::err("a hit runs nothing");
    };
    for (auto _ : state) {
        auto r = quicklook::preview_cached(f.path / "ql", key, f.path / "deck.pptx", never);
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CacheHit)->Arg(3)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace
