/*
 * Tests the voice pack download from request to finished files against a local TLS server that
 * answers for the download hosts. Fixture builds ten files, serves them, and fills a table with
 * their names, digests and sizes. The tests then change a handler, a table entry or a file on
 * disk, call download, and look at the result, the recorded events, the request counts and the
 * files left behind. The stop flag pack::CANCEL is shared by the whole process, and downloads that
 * overlap share one transfer, so the tests for these control what the server sends and when.
 */
#include "voice/pack.h"

#include "net/download.h"
#include "support/download_fixtures.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"
#include "util/locked.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
namespace pack = voice::pack;

namespace {

constexpr const char* k_hub = "hub.example";
constexpr const char* k_cdn = "eu.cdn.example";
constexpr const char* k_raw = "raw.example";

std::string sha(std::string_view bytes) {
    net::Sha256 d;
    d.update(bytes);
    return d.finish();
}

using Recorder = RecordingChannel;

// The total is the size of the built-in pack even though the fixture's files are much smaller, so
// expected events must use k_total and not a sum over the fixture.
cmd::Json progress(std::uint64_t received) {
    return cmd::Json{{"kind", "progress"}, {"received", received}, {"total", pack::k_total}};
}

// A pack of real voice sizes and a small model, served as the hub serves it: the model and voices
// through one redirect to the file server, the lexicons straight from the raw host.
struct Fixture {
    TempDir dir;
    testtls::Routes hosts{{k_hub, k_cdn, k_raw, "elsewhere.example"}};
    pack::Table table;
    // Body of each file by its local name. Tests compare downloads with it and fill the disk from
    // it, so it has to agree with the digests in the table.
    std::map<std::string, std::string> content;

    Fixture() {
        table.model_base = std::string("https://") + k_hub + "/m/resolve/rev";
        table.lexicon_base = std::string("https://") + k_raw + "/lex/rev/data";
        table.model_host = k_hub;
        // Names below this domain are accepted, so k_cdn passes while cdn.example itself doesn't.
        table.file_server_domain = "cdn.example";
        table.lexicon_host = k_raw;
        // Accepts the test server's own certificate authority and routes each host name to that
        // server, so https addresses with made-up hosts work without DNS.
        table.net = net::Options{hosts.pki.ca_pem,
                                 {hosts.server.route(k_hub), hosts.server.route(k_cdn), hosts.server.route(k_raw),
                                  hosts.server.route("elsewhere.example")}};
        std::uint32_t seed = 7;
        // Registers one file in three places: the table, content and the server. A fixed size goes
        // into the table as it is; zero marks a size that isn't known in advance, as for the
        // lexicons, so a lexicon on disk can't be judged by its exact length.
        auto add = [&](std::string local, std::string remote, std::size_t size, bool fixed, pack::Source source) {
            std::string body = varied_bytes(size, ++seed);
            table.files.push_back({local, remote, sha(body), fixed ? size : 0, source});
            content[local] = body;
            if (source == pack::Source::Model) {
                hosts.redirect(std::string(k_hub) + "/m/resolve/rev/" + remote,
                               std::string("https://") + k_cdn + "/blob/" + remote);
                hosts.serve(std::string(k_cdn) + "/blob/" + remote, body);
            } else {
                hosts.serve(std::string(k_raw) + "/lex/rev/data/" + remote, body);
            }
        };
        // Added first, which tests depend on: files[0] must be the model for the digest cases, and
        // the model has to be fetched before the voices.
        add("model.onnx", "onnx/model.onnx", 700000, true, pack::Source::Model);
        for (const char* v : {"af_heart", "bf_emma", "bf_isabella", "bm_george", "am_michael"})
            add(std::string("voices/") + v + ".bin", std::string("voices/") + v + ".bin", 522240, true,
                pack::Source::Model);
        for (const char* l : {"us_gold.json", "us_silver.json", "gb_gold.json", "gb_silver.json"})
            add(l, l, 1000, false, pack::Source::Lexicon);
    }
    fs::path data() const { return dir.path() / "data"; }
    fs::path at(const std::string& local) const { return pack::folder(data()) / local; }
    void keep(const std::string& local, std::string_view bytes) const {
        fs::create_directories(at(local).parent_path());
        std::ofstream(at(local), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void keep_all() const {
        for (const auto& [local, body] : content)
            keep(local, body);
    }
    std::string read(const std::string& local) const {
        std::ifstream in(at(local), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    util::Result<void> download(const std::shared_ptr<Recorder>& events = std::make_shared<Recorder>()) {
        return pack::download(data(), events, table);
    }
};

} // namespace

TEST(VoicePack, KnowsItsVoicesAndPartNames) {
    for (const char* id : {"wemi", "af_heart", "bf_emma", "bf_isabella", "bm_george", "am_michael"})
        EXPECT_TRUE(pack::is_voice(id)) << id;
    for (const char* id : {"Wemi", "WEMI", "", "af_heart ", "en"})
        EXPECT_FALSE(pack::is_voice(id)) << id;
    // The suffix is added after the existing extension, and a name without one gets .bin first.
    EXPECT_EQ(pack::part_path("/p/model.onnx"), fs::path("/p/model.onnx.part"));
    EXPECT_EQ(pack::part_path("/p/voices/bf_emma.bin"), fs::path("/p/voices/bf_emma.bin.part"));
    EXPECT_EQ(pack::part_path("/p/noext"), fs::path("/p/noext.bin.part"));
    const auto& real = pack::built_in();
    ASSERT_EQ(real.files.size(), 10u);
    std::uint64_t total = 0;
    for (const auto& f : real.files) {
        // A size of zero marks a file without a fixed size, which is counted at the nominal
        // lexicon size. The sum must equal k_total exactly, so changing a size in the built-in
        // table means changing k_total too.
        total += f.size ? f.size : pack::k_lexicon_nominal;
        // An empty or malformed digest matches nothing, and the pack could never complete.
        EXPECT_EQ(f.sha256.size(), 64u) << f.local;
        EXPECT_EQ(f.sha256.find_first_not_of("0123456789abcdef"), std::string::npos) << f.local;
    }
    EXPECT_EQ(total, pack::k_total);
}

TEST(VoicePack, HostCheckAllowsOnlyTheListedHostsOverHttps) {
    Fixture f;
    struct Case { std::string url; std::string refusal_host; };
    const Case cases[] = {
        {"https://hub.example/x", ""},
        {"https://HUB.example/x", ""},
        {"https://eu.cdn.example/x", ""},
        {"https://raw.example/x", ""},
        {"https://cdn.example/x", "cdn.example"},
        {"https://evilcdn.example/x", "evilcdn.example"},
        {"http://hub.example/x", "hub.example"},
        {"https://user:pw@hub.example/x", "hub.example"},
        {"https://sub.raw.example/x", "sub.raw.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Gives the refusal message, or nothing when the address is allowed. Host names compare
        // without regard to case, but plain http and an embedded user name are refused even for a
        // listed host, and raw.example, unlike the file server's domain, admits no subdomains.
        auto refusal = pack::url_ok(*net::parse_url(c.url), f.table);
        if (c.refusal_host.empty())
            EXPECT_EQ(refusal, std::nullopt);
        else
            EXPECT_EQ(refusal.value_or(""), "The voice download was sent somewhere unexpected (" + c.refusal_host +
                                                "), so it stopped.");
    }
}

TEST(VoicePack, DownloadsEveryFileThroughTheRedirectAndReportsProgress) {
    Fixture f;
    EXPECT_FALSE(pack::ready(f.data(), f.table));
    auto events = std::make_shared<Recorder>();
    auto done = f.download(events);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_TRUE(pack::ready(f.data(), f.table));
    for (const auto& [local, body] : f.content) {
        EXPECT_EQ(f.read(local), body) << local;
        EXPECT_FALSE(fs::exists(pack::part_path(f.at(local)))) << local;
    }
    const auto all = events->all();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all.front(), progress(0));
    // The model's first event comes once more than 262,143 bytes arrived; none marks a file's end.
    EXPECT_GT(all[1]["received"].get<std::uint64_t>(), pack::k_progress_gap);
    EXPECT_LT(all[1]["received"].get<std::uint64_t>(), 700000u);
    // The fixture's files add up to 700000 + 5 * 522240 + 4 * 1000 = 3315200 bytes, yet the last
    // progress event must report k_total, so it isn't a plain count of bytes received.
    EXPECT_EQ(all[all.size() - 2], progress(pack::k_total));
    EXPECT_EQ(all.back(), (cmd::Json{{"kind", "done"}}));
}

TEST(VoicePack, SkipsWhatIsPresentAndCountsIt) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> prepare;
        // Bytes already credited when the download starts. Voices that are present count at 522240
        // each and lexicons at a nominal 3150000 whatever their real length, so five voices and
        // four lexicons give 2611200 + 12600000 = 15211200.
        std::uint64_t first;
        // Requests that reach the server. A model or voice file costs two, one for the redirect
        // and one for the body.
        int requests;
    };
    const Case cases[] = {
        {"all present (a small model)", [](Fixture& f) { f.keep_all(); }, 700000 + 15211200, 0},
        {"only the model missing",
         [](Fixture& f) {
             f.keep_all();
             fs::remove(f.at("model.onnx"));
         },
         15211200, 2},
        {"a short voice is fetched again, a short lexicon kept",
         [](Fixture& f) {
             f.keep_all();
             // One byte short of 522240, so the fixed size exposes it. The ten-byte lexicon below
             // has no fixed size to fail, is taken as present, and is still credited at the
             // nominal value.
             f.keep("voices/bf_emma.bin", f.content["voices/bf_emma.bin"].substr(0, 522239));
             f.keep("us_gold.json", "0123456789");
         },
         700000 + 4 * 522240 + 4 * pack::k_lexicon_nominal, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.prepare(f);
        auto events = std::make_shared<Recorder>();
        ASSERT_TRUE(f.download(events).ok());
        EXPECT_EQ(events->all().front(), progress(c.first));
        EXPECT_EQ(events->all().back(), (cmd::Json{{"kind", "done"}}));
        EXPECT_EQ(f.hosts.total(), c.requests);
        if (c.requests == 0) {
            EXPECT_EQ(events->all().size(), 3u);
        }
    }
    Fixture f;
    f.keep_all();
    f.keep("us_gold.json", "0123456789");
    ASSERT_TRUE(f.download().ok());
    EXPECT_EQ(f.read("us_gold.json"), "0123456789");
}

TEST(VoicePack, RefusesBadRedirectsStatusesSizesAndDigests) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> prepare;
        // Start of the expected message, or empty when the download should succeed. Only the start
        // is compared because the message for an unreachable host goes on with a detail that the
        // table leaves out.
        std::string error;
    };
    const std::string model_url = std::string(k_hub) + "/m/resolve/rev/onnx/model.onnx";
    const Case cases[] = {
        {"three redirects are followed",
         [&](Fixture& f) {
             f.hosts.redirect(model_url, "https://hub.example/r1");
             // A location without a host is resolved against the address that sent it, here
             // hub.example. The redirects from model_url, r1 and r2 make three, the most that are
             // followed.
             f.hosts.redirect("hub.example/r1", "/r2");
             f.hosts.redirect("hub.example/r2", "https://eu.cdn.example/blob/onnx/model.onnx");
         },
         ""},
        {"a fourth is not",
         [&](Fixture& f) {
             f.hosts.redirect(model_url, "https://hub.example/r1");
             f.hosts.redirect("hub.example/r1", "/r2");
             f.hosts.redirect("hub.example/r2", "/r3");
             f.hosts.redirect("hub.example/r3", "https://eu.cdn.example/blob/onnx/model.onnx");
         },
         "The voice download redirected too many times."},
        {"to http", [&](Fixture& f) { f.hosts.redirect(model_url, "http://eu.cdn.example/blob/onnx/model.onnx"); },
         "The voice download was sent somewhere unexpected (eu.cdn.example), so it stopped."},
        {"elsewhere", [&](Fixture& f) { f.hosts.redirect(model_url, "https://elsewhere.example/x"); },
         "The voice download was sent somewhere unexpected (elsewhere.example), so it stopped."},
        {"no location",
         [&](Fixture& f) {
             f.hosts.on(model_url, [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
         },
         "The voice download moved and did not say where."},
        {"status", [&](Fixture& f) { f.hosts.on(model_url, [](auto&, auto& res) { res.status = 404; }); },
         "The voice download answered 404 for model.onnx."},
        {"one byte short",
         [&](Fixture& f) { f.hosts.serve(model_url, f.content["model.onnx"].substr(1)); },
         "model.onnx did not match what Tuvora expects, so it was not kept."},
        {"wrong digest", [&](Fixture& f) { f.table.files[0].sha256 = std::string(64, '0'); },
         "model.onnx did not match what Tuvora expects, so it was not kept."},
        {"unset digest", [&](Fixture& f) { f.table.files[0].sha256.clear(); },
         "model.onnx did not match what Tuvora expects, so it was not kept."},
        {"lexicon over 32 MiB",
         [&](Fixture& f) {
             // With the other files in place, the lexicon is the only one requested, so its size
             // limit is what stops the download.
             f.keep_all();
             fs::remove(f.at("us_gold.json"));
             f.hosts.serve(std::string(k_raw) + "/lex/rev/data/us_gold.json", std::string(pack::k_unfixed_limit + 1, 'x'));
         },
         "us_gold.json was larger than expected, so it was not kept."},
        {"unreachable", [&](Fixture& f) { f.table.net.connect_to.clear(); f.table.net.connect_to.push_back("hub.example:443:127.0.0.1:1"); },
         "Couldn't reach the voice download ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.prepare(f);
        auto got = f.download();
        if (c.error.empty()) {
            EXPECT_TRUE(got.ok()) << got.error();
            continue;
        }
        ASSERT_FALSE(got.ok());
        EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
        // Whichever of the two files a case breaks, its partial file must be gone after the
        // failure.
        EXPECT_FALSE(fs::exists(pack::part_path(f.at("model.onnx"))));
        EXPECT_FALSE(fs::exists(pack::part_path(f.at("us_gold.json"))));
    }
}

TEST(VoicePack, StopsAtTheNextPieceAndKeepsTheFlagSet) {
    Fixture f;
    f.hosts.on(std::string(k_cdn) + "/blob/onnx/model.onnx", [&](const httplib::Request&, httplib::Response& res) {
        const std::string body = f.content["model.onnx"];
        res.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& out) {
            if (offset >= body.size()) {
                out.done();
                return true;
            }
            // The first piece goes out before the flag is set, and the flag is raised ahead of the
            // second. Setting it before calling download would have no effect, because download
            // clears it when it starts.
            if (offset > 0)
                pack::CANCEL.store(true);
            out.write(body.data() + offset, std::min<std::size_t>(65536, body.size() - offset));
            return true;
        });
    });
    auto got = f.download();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "Stopped.");
    EXPECT_TRUE(pack::CANCEL.load());
    EXPECT_FALSE(fs::exists(pack::part_path(f.at("model.onnx"))));
    // The stop ends the whole download and not just the current file, so the voice that follows
    // the model isn't fetched either.
    EXPECT_FALSE(fs::exists(f.at("voices/af_heart.bin")));
    // The next download clears the flag.
    f.hosts.serve(std::string(k_cdn) + "/blob/onnx/model.onnx", f.content["model.onnx"]);
    EXPECT_TRUE(f.download().ok());
    EXPECT_FALSE(pack::CANCEL.load());
}

TEST(VoicePack, ASecondDownloadJoinsTheRunningOne) {
    Fixture f;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    f.hosts.on(std::string(k_cdn) + "/blob/onnx/model.onnx", [&](const httplib::Request&, httplib::Response& res) {
        // Holds back the model's response until release is set, which keeps the first download
        // running while the second one arrives.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        res.set_content(f.content["model.onnx"], "application/octet-stream");
    });
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    util::Result<void> a, b;
    std::thread ta([&] { a = f.download(first); });
    while (pack::waiting() != 1)
        std::this_thread::yield();
    std::thread tb([&] { b = f.download(second); });
    // Both callers must be counted before the server answers. Otherwise the first could finish
    // early, and the second would find the pack complete instead of joining a running download.
    while (pack::waiting() != 2)
        std::this_thread::yield();
    {
        // Changed under the lock so that the handler can't miss the wake-up between testing
        // release and going to sleep.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ta.join();
    tb.join();
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    // A single request for the model's body shows that the second caller shared the transfer, and
    // yet both recorders must end with "done".
    EXPECT_EQ(f.hosts.count(std::string(k_cdn) + "/blob/onnx/model.onnx"), 1);
    EXPECT_EQ(second->all().back(), (cmd::Json{{"kind", "done"}}));
    EXPECT_EQ(first->all().back(), (cmd::Json{{"kind", "done"}}));
    EXPECT_TRUE(pack::ready(f.data(), f.table));
}

TEST(VoicePack, RemovesTheFolderAndANeverDownloadedOne) {
    Fixture f;
    // Nothing has been downloaded yet, and removing a pack that isn't there counts as success.
    EXPECT_TRUE(pack::remove(f.data()).ok());
    f.keep_all();
    ASSERT_TRUE(pack::ready(f.data(), f.table));
    EXPECT_TRUE(pack::remove(f.data()).ok());
    EXPECT_FALSE(fs::exists(pack::folder(f.data())));
    EXPECT_FALSE(pack::ready(f.data(), f.table));
}
