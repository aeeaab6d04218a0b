// A 5 MiB calendar (the largest accepted) fetched from a loopback HTTPS server: the whole checked fetch
// against the bare transfer of the same body with the same client settings, so the difference is what
// the checks, the pinning and the decoding cost. Peak memory is what the fetch allocates at most above
// what it started with, next to the body's size.
#include "ics.h"

#include "support/test_app.h"
#include "support/tls_server.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Only what the fetching thread allocates counts: the loopback server lives in the same process.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
thread_local bool t_counting = false;

void note(std::size_t n) {
    const std::size_t live = g_live.fetch_add(n) + n;
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

constexpr std::size_t k_body = 5'242'880;
constexpr const char* k_host = "cal.example.test";

std::string calendar() {
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; out.size() < k_body - 200; ++i)
        out += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) +
               "@example.test\r\nDTSTART:20260302T090000Z\r\n"
               "SUMMARY:Lecture " +
               std::to_string(i) + "\r\nEND:VEVENT\r\n";
    out += "END:VCALENDAR\r\n";
    out.resize(k_body, '\n');
    return out;
}

struct Server {
    testtls::Pki pki{{k_host}};
    testtls::Server server{pki};
    std::string body = calendar();
    Server() {
        server.http.Get("/feed.ics", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/calendar");
        });
        server.start();
    }
    std::string url() const {
        return "https://" + std::string(k_host) + ":" + std::to_string(server.port()) + "/feed.ics";
    }
    ics::Hooks hooks() const {
        ics::Hooks h;
        h.net_options.roots_pem = pki.ca_pem;
        h.resolve = [](const std::string&, std::uint16_t port) -> std::optional<std::vector<ics::Address>> {
            return std::vector<ics::Address>{*ics::Address::parse("127.0.0.1", port)};
        };
        h.refused = [](const ics::Address&) { return false; };
        return h;
    }
};

Server& server() {
    static Server s;
    return s;
}

void BM_CalendarFetch5MiB(benchmark::State& state) {
    auto& s = server();
    TestApp app;
    const auto hooks = s.hooks();
    const auto url = *ics::normalise_url(s.url());
    std::size_t peak_above = 0;
    for (auto _ : state) {
        const std::size_t base = g_live.load();
        g_peak.store(base);
        t_counting = true;
        auto r = ics::fetch_inner(app, url, hooks);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        auto json = ics::to_json(std::move(*r));
        benchmark::DoNotOptimize(json);
        t_counting = false;
        peak_above = std::max(peak_above, g_peak.load() - base);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak_above) / (1 << 20);
    state.counters["peak_x_body"] = static_cast<double>(peak_above) / k_body;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * k_body));
}
BENCHMARK(BM_CalendarFetch5MiB)->Unit(benchmark::kMillisecond);

void BM_BareTransfer5MiB(benchmark::State& state) {
    auto& s = server();
    const auto hooks = s.hooks();
    for (auto _ : state) {
        auto client = net::client_builder(hooks.net_options)
                          .no_proxy()
                          .resolve(std::string(k_host) + ":" + std::to_string(s.server.port()) + ":127.0.0.1")
                          .timeout(std::chrono::seconds(20))
                          .build();
        net::Request request;
        request.url = s.url();
        auto got = net::send_capped(*client, request, k_body);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * k_body));
}
BENCHMARK(BM_BareTransfer5MiB)->Unit(benchmark::kMillisecond);

} // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n + 16);
    if (!p)
        throw std::bad_alloc();
    // The header holds the size when the block was counted, else 0.
    *static_cast<std::size_t*>(p) = t_counting ? n : 0;
    if (t_counting)
        note(n);
    return static_cast<char*>(p) + 16;
}
// GCC sees the header read below as outside the object the standard library handed back, and the
// free as not matching a new; both are this file's own operator new, which allocated the block.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p)
        return;
    char* base = static_cast<char*>(p) - 16;
    g_live.fetch_sub(*reinterpret_cast<std::size_t*>(base));
    std::free(base);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
