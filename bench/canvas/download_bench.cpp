// A Canvas file at the size cap (200 MiB) downloaded from a loopback HTTPS server through the whole
// download path: metadata, the redirect to the file host, the stream into the partial file and the
// rename. The body is streamed to disk piece by piece, so throughput should stay well above 200 MB/s
// and the resident memory should grow by a few megabytes at most, however large the file.
#include "canvas.h"

#include "support/temp_dir.h"
#include "support/tls_server.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fstream>
#include <string>

namespace {

constexpr const char* k_site = "canvas.sydney.edu.au";
constexpr const char* k_file_host = "inst-fs-syd-prod.inscloudgate.net";

// A field of /proc/self/status in kibibytes.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field))
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

void BM_DownloadAtTheCap(benchmark::State& state) {
    const std::uint64_t size = canvas::k_max_file_bytes;
    testtls::Pki pki{{k_site, k_file_host}};
    testtls::Server server{pki};
    // The server sends the file from one small block, so its own memory stays out of the figure.
    const std::string block(1 << 20, 'x');
    server.http.Get("/api/v1/files/7", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(fmt::format(R"({{"url":"https://{}/files/7/download","display_name":"lecture.mp4","size":{}}})",
                                    k_site, size),
                        "application/json");
    });
    server.http.Get("/files/7/download", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", fmt::format("https://{}/blob?sig=x", k_file_host));
    });
    server.http.Get("/blob", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size, "video/mp4", [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(block.data(), std::min<std::size_t>({length, block.size(), size - offset}));
        });
    });
    server.start();

    TempDir dir;
    const canvas::BaseUrl base = canvas::parse_base_url(fmt::format("https://{}", k_site)).value();
    canvas::Fetch fetch;
    fetch.net = net::Options{pki.ca_pem, {server.route(k_site), server.route(k_file_host)}};
    const std::vector<std::filesystem::path> roots = {dir.path()};

    long growth_kib = 0;
    for (auto _ : state) {
        // Writing 5 to clear_refs resets the peak resident size, so each run's peak is its own.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kib("VmRSS:");
        auto r = canvas::download(base, "token", 7, dir.path() / "Lectures", std::nullopt, roots, fetch);
        if (!r.ok() || r->bytes != size) {
            state.SkipWithError(r.ok() ? "short download" : r.error().c_str());
            return;
        }
        growth_kib = std::max(growth_kib, status_kib("VmHWM:") - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["rss_growth_MiB"] = static_cast<double>(growth_kib) / 1024.0;
}
BENCHMARK(BM_DownloadAtTheCap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
